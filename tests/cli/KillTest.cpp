// A patch folder or a page with its sounds is all or nothing as the user sees it: a command
// killed at any write, rename or flush leaves the older result whole, or the new one whole, or,
// where there was nothing, nothing; what it leaves under a hidden name the next run sweeps. Each
// command is traced and killed at its Nth such system call, for every N it makes.

#include "tests/cli/CliFixture.h"

#include "archive/EntryNumbers.h"
#include "platform/Files.h"

#include <map>
#include <regex>
#include <set>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The calls that write, name or flush: where a kill could leave something half done.
bool writesNamesOrFlushes(unsigned long long call)
{
    static const std::set<unsigned long long> calls = {SYS_write,  SYS_pwrite64, SYS_writev,    SYS_pwritev,
                                                       SYS_rename, SYS_renameat, SYS_renameat2, SYS_linkat,
                                                       SYS_fsync,  SYS_fdatasync, SYS_syncfs};
    return calls.contains(call);
}

class KillTest : public CliFixture {
protected:
    // On a file system whose rename takes no flags (NFS, SMB, FUSE), renameat2 with flags fails
    // with EINVAL.
    bool renameTakesNoFlags = false;

    // Runs zumel-cli and kills it on entering its `at`th call that writes, names or flushes (from
    // 1); with `at` 0 it runs to its end. `counted` is how many such calls it made meanwhile.
    CliResult runKilledAt(const std::vector<std::string>& args, int at, int& counted)
    {
        counted = 0;
        return runTraced(args, [&](const __ptrace_syscall_info& call) {
            if (call.op != PTRACE_SYSCALL_INFO_ENTRY || !writesNamesOrFlushes(call.entry.nr))
                return Traced::Continue;
            if (++counted == at)
                return Traced::Kill;
            const bool flagged = call.entry.nr == SYS_renameat2 && call.entry.args[4] != 0;
            return renameTakesNoFlags && flagged ? Traced::Refuse : Traced::Continue;
        });
    }

    // Kills `args` at each of its calls in turn; `check` sees what each run left, and `reset` puts
    // back what was there before it.
    void killAtEveryCall(const std::vector<std::string>& args, const std::function<void()>& reset,
                         const std::function<void(int at)>& check)
    {
        reset();
        int total = 0;
        CliResult whole = runKilledAt(args, 0, total);
        if (whole.status == 126)
            GTEST_SKIP() << "this machine lets no process be traced";
        ASSERT_LE(whole.status, 1) << whole.err;
        ASSERT_GT(total, 3);
        RecordProperty("kill_points", total);
        for (int at = 1; at <= total; ++at) {
            SCOPED_TRACE("killed at call " + std::to_string(at) + " of " + std::to_string(total));
            reset();
            int counted = 0;
            runKilledAt(args, at, counted);
            check(at);
        }
    }

    // The names in the folder that are not hidden.
    std::set<std::string> visibleNames()
    {
        std::set<std::string> names;
        for (const std::string& name : namesIn(dir.path()))
            if (!name.starts_with("."))
                names.insert(name);
        return names;
    }

    // The files of a folder and their bytes, by name ("old/003.wav").
    static std::map<std::string, Bytes> contentsOf(const fs::path& folder)
    {
        std::map<std::string, Bytes> contents;
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (item.is_regular_file())
                contents[fs::relative(item.path(), folder).string()] = readFile(item.path());
        return contents;
    }

    // A run to its end after a killed one leaves no hidden leftover.
    void expectNoLeftovers()
    {
        for (const std::string& name : namesIn(dir.path()))
            EXPECT_EQ(name.find(".zumel-"), std::string::npos) << name;
    }

    // The patch from one archive to another in `patch`, as a run to its end makes it.
    std::map<std::string, Bytes> patchOf(const std::string& from, const std::string& to, const fs::path& patch)
    {
        fs::remove_all(patch);
        EXPECT_EQ(run({"diff", from, to, "--extract", patch.string()}).status, 1);
        return contentsOf(patch);
    }

    std::vector<Bytes> changedEntries()
    {
        std::vector<Bytes> changed = entries;
        for (int index : {3, 17, 40, 99})
            changed[static_cast<std::size_t>(index)] = makeToneWav(11025, 1, 50 + index);
        return changed;
    }
};

TEST_F(KillTest, AKilledPatchIsTheOldPatchOrTheNewOneAndImportTakesNoBlend)
{
    const std::string other = write("other.drs", makeDrs(changedEntries()));
    const fs::path patch = dir.path() / "patch";
    const auto forward = patchOf(archive, other, patch), backward = patchOf(other, archive, patch);
    const std::string result = dir.file("result.drs");
    const std::set<std::string> before = {"other.drs", "sounds.drs"};

    // Into a new folder: afterwards nothing, or the whole patch that import applies.
    killAtEveryCall({"diff", archive, other, "--extract", patch.string()}, [&] { fs::remove_all(patch); },
                    [&](int) {
                        const std::set<std::string> names = visibleNames();
                        if (!names.contains("patch")) {
                            EXPECT_EQ(names, before);
                            return;
                        }
                        EXPECT_EQ(contentsOf(patch), forward);
                        CliResult import = run({"import", archive, patch.string(), "-o", result, "--strict"});
                        EXPECT_EQ(import.status, 0) << import.err;
                        EXPECT_EQ(readFile(result), readFile(other));
                        fs::remove(result);
                    });

    // Over an older patch: afterwards the older one or the new one, never a blend that import
    // --strict would take for the archive it was made from.
    killAtEveryCall({"diff", other, archive, "--extract", patch.string(), "--force"},
                    [&] { patchOf(archive, other, patch); },
                    [&](int) {
                        const auto left = contentsOf(patch);
                        EXPECT_TRUE(left == forward || left == backward);
                        // The backward patch leads to the archive it is applied to: nothing to do.
                        CliResult import = run({"import", archive, patch.string(), "-o", result, "--strict"});
                        EXPECT_EQ(import.status, 0) << import.err;
                        if (left == forward) {
                            EXPECT_EQ(readFile(result), readFile(other));
                        } else {
                            EXPECT_NE(import.out.find("already applied: nothing to do"), std::string::npos) << import.out;
                            EXPECT_FALSE(fs::exists(result));
                        }
                        fs::remove(result);
                    });

    // The next run sweeps what a killed one left hidden.
    ASSERT_EQ(run({"diff", other, archive, "--extract", patch.string(), "--force"}).status, 1);
    EXPECT_EQ(contentsOf(patch), backward);
    expectNoLeftovers();
}

// A fix in place, killed at any write, rename or flush, leaves the archive as it was or as the
// whole run leaves it, with its backup, and nothing else in sight.
TEST_F(KillTest, AKilledFixInPlaceLeavesTheOldArchiveOrTheNew)
{
    entries[3] = makeToneWav(22050, 1, 5000);
    canonical = makeDrs(entries);
    const std::vector<std::string> fix = {"fix", archive, "3", "--loudness", "--loudness-target", "-30", "--backup"};
    auto reset = [&] {
        for (const std::string& name : namesIn(dir.path()))
            fs::remove(dir.path() / name);
        write("sounds.drs", canonical);
    };
    reset();
    ASSERT_EQ(run(fix).status, 0);
    const Bytes fixed = readFile(archive);
    ASSERT_NE(fixed, canonical);
    killAtEveryCall(fix, reset, [&](int) {
        const Bytes left = readFile(archive);
        EXPECT_TRUE(left == canonical || left == fixed);
        const std::set<std::string> names = visibleNames(), alone = {"sounds.drs"}, backedUp = {"sounds.drs", "sounds.drs.bak"};
        EXPECT_TRUE(names == alone || names == backedUp) << testing::PrintToString(names);
        if (left == fixed) {
            EXPECT_EQ(readFile(archive + ".bak"), canonical);
        }
    });
}

// On a file system whose rename takes no flags, the older patch steps aside before the new one
// takes its name: a kill in that moment leaves no patch at its name, and the next run, whatever
// it is asked, first puts the older one back.
TEST_F(KillTest, WhereRenameTakesNoFlagsTheNextRunPutsBackAPatchSetAside)
{
    renameTakesNoFlags = true;
    const std::string other = write("other.drs", makeDrs(changedEntries()));
    const fs::path patch = dir.path() / "patch";
    const auto backward = patchOf(other, archive, patch), forward = patchOf(archive, other, patch);
    int setAside = 0;
    killAtEveryCall({"diff", other, archive, "--extract", patch.string(), "--force"}, [&] { patchOf(archive, other, patch); },
                    [&](int) {
                        if (!fs::exists(patch)) {
                            ++setAside;
                            int calls = 0;
                            CliResult next = runKilledAt({"diff", other, archive, "--extract", patch.string()}, 0, calls);
                            EXPECT_EQ(next.status, 2) << "refused: a patch is there again";
                        }
                        const auto left = contentsOf(patch);
                        EXPECT_TRUE(left == forward || left == backward);
                    });
    EXPECT_GT(setAside, 0) << "a kill fell between the two renames";
    int calls = 0;
    ASSERT_EQ(runKilledAt({"diff", other, archive, "--extract", patch.string(), "--force"}, 0, calls).status, 1);
    EXPECT_EQ(contentsOf(patch), backward);
    expectNoLeftovers();
}

// The page and the folder of sounds it names: every sound it names is there with its bytes.
void expectWholePage(const fs::path& page, const std::map<std::string, Bytes>& sounds)
{
    const std::string html = readText(page);
    EXPECT_TRUE(html.ends_with("</html>\n")) << "the page is whole";
    const std::regex source(R"(src="([^"]+_files-[0-9a-f]{6}-[0-9a-f]{8})/([^"]+\.wav)\")");
    int named = 0;
    for (auto match = std::sregex_iterator(html.begin(), html.end(), source); match != std::sregex_iterator(); ++match) {
        const fs::path file = page.parent_path() / (*match)[1].str() / (*match)[2].str();
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(readFile(file), sounds.at((*match)[2].str()));
        ++named;
    }
    EXPECT_EQ(named, static_cast<int>(sounds.size()));
}

TEST_F(KillTest, AKilledReportLeavesAPageWithAllItsSoundsOrNone)
{
    const std::string other = write("other.drs", makeDrs(changedEntries()));
    const fs::path page = dir.path() / "review.html";
    std::map<std::string, Bytes> changedSounds, firstSounds;
    for (int index : {3, 17, 40, 99}) {
        changedSounds["old/" + entryFileName(index)] = entries[static_cast<std::size_t>(index)];
        changedSounds["new/" + entryFileName(index)] = changedEntries()[static_cast<std::size_t>(index)];
    }
    const std::vector<std::string> review = {"report", other, "--against", archive, "-o", page.string(), "--link"};
    auto removePages = [&] {
        for (const std::string& name : namesIn(dir.path()))
            if (name.find("review") != std::string::npos)
                fs::remove_all(dir.path() / name);
    };

    // A new page: afterwards nothing, or the page with every sound. The one moment between the
    // sounds' rename and the page's leaves a whole folder of sounds that no page names yet.
    killAtEveryCall(review, removePages, [&](int) {
        if (fs::exists(page))
            expectWholePage(page, changedSounds);
        for (const std::string& name : visibleNames())
            if (name.starts_with("review_files-")) {
                EXPECT_EQ(contentsOf(dir.path() / name), changedSounds);
            } else {
                EXPECT_TRUE(name == "review.html" || name == "other.drs" || name == "sounds.drs") << name;
            }
    });

    // Over an older page of the archive alone, with sounds of its own.
    const std::vector<std::string> older = {"report", archive, "-o", page.string(), "--link"};
    for (int i = 0; i < DRSEntryCount; ++i)
        firstSounds[entryFileName(i)] = entries[static_cast<std::size_t>(i)];
    auto olderPage = [&] {
        removePages();
        ASSERT_EQ(run(older).status, 0);
    };
    std::vector<std::string> forced = review;
    forced.push_back("--force");
    killAtEveryCall(forced, olderPage, [&](int) {
        const std::string html = readText(page);
        expectWholePage(page, html.find("Review") != std::string::npos ? changedSounds : firstSounds);
    });

    // The next run puts the page in place and sweeps the folders and leftovers of the others.
    ASSERT_EQ(run(forced).status, 0);
    expectWholePage(page, changedSounds);
    std::set<std::string> names = visibleNames();
    EXPECT_EQ(names.size(), 4u) << "the page, its sounds and the two archives";
    expectNoLeftovers();
}

// Where rename takes no flags, a page's sounds folder replaced by one of the same name steps aside
// first: a kill in that moment leaves the page naming a folder that is gone, until the next run
// for that page, which first puts it back.
TEST_F(KillTest, WhereRenameTakesNoFlagsTheNextReportPutsBackTheSoundsSetAside)
{
    renameTakesNoFlags = true;
    const std::string other = write("other.drs", makeDrs(changedEntries()));
    const fs::path page = dir.path() / "review.html";
    std::map<std::string, Bytes> sounds;
    for (int index : {3, 17, 40, 99}) {
        sounds["old/" + entryFileName(index)] = entries[static_cast<std::size_t>(index)];
        sounds["new/" + entryFileName(index)] = changedEntries()[static_cast<std::size_t>(index)];
    }
    const std::vector<std::string> review = {"report", other, "--against", archive, "-o", page.string(), "--link"};
    std::vector<std::string> forced = review;
    forced.push_back("--force");
    auto firstPage = [&] { ASSERT_EQ(run(forced).status, 0); };
    int setAside = 0;
    killAtEveryCall(forced, firstPage, [&](int) {
        std::smatch named;
        const std::string html = readText(page);
        ASSERT_TRUE(std::regex_search(html, named, std::regex(R"(src="([^"/]+_files-[^"/]+)/)")));
        if (!fs::exists(dir.path() / named[1].str())) {
            ++setAside;
            int calls = 0;
            EXPECT_EQ(runKilledAt(review, 0, calls).status, 1) << "refused: the page is there";
        }
        expectWholePage(page, sounds);
    });
    EXPECT_GT(setAside, 0) << "a kill fell between the two renames";
}

// Two runs that write one page at once: one page whole with all its sounds, whichever won; the
// other waited for it, and replaced it whole, or was refused.
TEST_F(KillTest, TwoReportsOfOnePageAtOnceLeaveOnePageWhole)
{
    const std::string other = write("other.drs", makeDrs(changedEntries()));
    const fs::path page = dir.path() / "review.html";
    std::map<std::string, Bytes> review, archivePage;
    for (int index : {3, 17, 40, 99}) {
        review["old/" + entryFileName(index)] = entries[static_cast<std::size_t>(index)];
        review["new/" + entryFileName(index)] = changedEntries()[static_cast<std::size_t>(index)];
    }
    for (int i = 0; i < DRSEntryCount; ++i)
        archivePage[entryFileName(i)] = entries[static_cast<std::size_t>(i)];
    auto quietly = [] {
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t first = start({"report", other, "--against", archive, "-o", page.string(), "--link", "--force"}, quietly);
        const pid_t second = start({"report", archive, "-o", page.string(), "--link", "--force"}, quietly);
        for (pid_t child : {first, second}) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
        }
        expectWholePage(page, readText(page).find("Review") != std::string::npos ? review : archivePage);
        int folders = 0;
        for (const std::string& name : visibleNames())
            folders += name.starts_with("review_files-");
        EXPECT_EQ(folders, 1) << "the sounds of the page in place, and no other's";
    }
}

// A mods command killed at any write, rename or flush leaves the game archive and its stack
// agreeing, as they were or as the whole run leaves them: mods check says the game is what its
// stack makes, and the stack it lists is the one before or after.
TEST_F(KillTest, AKilledModsCommandLeavesTheGameAndItsStackAgreeing)
{
    const std::string other = write("other.drs", makeDrs(changedEntries()));
    std::vector<Bytes> drumsEntries = entries;
    drumsEntries[50] = makeToneWav(11025, 1, 77);
    const std::string drumsArchive = write("drums.drs", makeDrs(drumsEntries));
    const fs::path voices = dir.path() / "voices", drums = dir.path() / "drums";
    patchOf(archive, other, voices);
    patchOf(archive, drumsArchive, drums);
    const std::string stack = archive + ".mods", saved = dir.file("saved.mods");
    ASSERT_EQ(run({"mods", "add", archive, voices.string(), "-q"}).status, 0);
    const Bytes withVoices = readFile(archive);
    fs::copy(stack, saved, fs::copy_options::recursive);
    auto reset = [&] {
        writeFile(archive, withVoices);
        fs::remove_all(stack);
        fs::copy(saved, stack, fs::copy_options::recursive);
    };
    // A process killed while it had threads of its own is reported dead before the last of them
    // has let go of its files: its lock on the game archive goes a moment later.
    auto lockReleased = [&] {
        for (int tries = 0; tries < 1000 && isHeldByAnEditor(archive); ++tries)
            ::usleep(1000);
    };
    // The names of the stack's patches, as mods list gives them, bottom first.
    auto names = [&] {
        const CliResult list = run({"mods", "list", archive, "--names"});
        EXPECT_EQ(list.status, 0) << list.err;
        return list.out;
    };
    reset();
    ASSERT_EQ(run({"mods", "add", archive, drums.string(), "-q"}).status, 0);
    const Bytes withBoth = readFile(archive);
    killAtEveryCall({"mods", "add", archive, drums.string()}, reset, [&](int) {
        lockReleased();
        const Bytes left = readFile(archive);
        ASSERT_TRUE(left == withVoices || left == withBoth);
        EXPECT_EQ(run({"mods", "check", archive}).status, 0);
        EXPECT_EQ(names(), left == withBoth ? "voices\ndrums\n" : "voices\n");
    });
    // Taking off the last patch: the stack with it, or the base and no stack.
    killAtEveryCall({"mods", "remove", archive, "voices"}, reset, [&](int) {
        lockReleased();
        const Bytes left = readFile(archive);
        ASSERT_TRUE(left == withVoices || left == canonical);
        EXPECT_EQ(run({"mods", "check", archive}).status, 0);
        EXPECT_EQ(names(), left == canonical ? "" : "voices\n");
        EXPECT_EQ(fs::exists(stack), left == withVoices);
    });
    // A game update (the game's own entries, one of them new) taken as the base: the stack as it
    // was on the update, or rebased on it; a rebase run afterwards ends where one not killed does.
    std::vector<Bytes> updatedEntries = entries;
    updatedEntries[60] = makeToneWav(11025, 1, 160);
    const Bytes updated = makeDrs(updatedEntries);
    auto resetToUpdate = [&] {
        reset();
        writeFile(archive, updated);
    };
    resetToUpdate();
    ASSERT_EQ(run({"mods", "rebase", archive, "-q"}).status, 0);
    const Bytes rebased = readFile(archive);
    killAtEveryCall({"mods", "rebase", archive}, resetToUpdate, [&](int) {
        lockReleased();
        const Bytes left = readFile(archive);
        ASSERT_TRUE(left == updated || left == rebased);
        EXPECT_EQ(run({"mods", "check", archive}).status, left == rebased ? 0 : 1);
        EXPECT_EQ(names(), "voices\n");
        EXPECT_EQ(run({"mods", "rebase", archive, "-q"}).status, 0);
        EXPECT_EQ(readFile(archive), rebased);
    });
}

} // namespace
