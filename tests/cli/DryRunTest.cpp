// A dry run fails where the real run would, before anything is written, with the same status and
// the same words: each target below is tried dry and for real.

#include "tests/cli/CliFixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class DryRunTest : public CliFixture {
protected:
    // A target to try: the command line without --dry-run, the one line it fails with, and what
    // the child does before the program starts.
    struct Target {
        std::string name;
        std::vector<std::string> args;
        std::string message;
        std::function<void()> inChild = {};
    };

    // Runs the target dry and for real: the same status and words, and nothing written either time.
    void expectTheSameRefusal(const Target& target)
    {
        SCOPED_TRACE(target.name);
        const std::vector<std::string> names = namesIn(dir.path());
        std::vector<std::string> dry = target.args;
        dry.push_back("--dry-run");
        CliResult tried = run(dry, target.inChild);
        CliResult real = run(target.args, target.inChild);
        EXPECT_EQ(tried.status, 1);
        EXPECT_EQ(tried.err, "zumel-cli: " + target.message + "\n");
        EXPECT_EQ(real.status, tried.status);
        EXPECT_EQ(real.err, tried.err);
        EXPECT_EQ(tried.out, "") << "a refused dry run says nothing of what it would do";
        EXPECT_EQ(readFile(archive), canonical);
        EXPECT_EQ(namesIn(dir.path()), names);
    }

    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
};

TEST_F(DryRunTest, ADryRunIsRefusedWhereTheRealRunIsWithTheSameWords)
{
    const bool root = ::geteuid() == 0;
    const std::string other = write("other.drs", canonical);
    const std::string locked = dir.file("locked.drs");
    writeFile(locked, canonical);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    fs::create_directory(archive + ".bak");
    const std::string folder = dir.file("new");
    fs::create_directory(folder);
    writeFile(folder + "/002.wav", readFile(wav));
    TDRSObject editor;
    editor.Open(other);

    const Target targets[] = {
        {"a missing folder for -o", {"replace", archive, "2", wav, "-o", dir.file("none/out.drs")},
         "cannot save " + dir.file("none/out.drs") + ": No such file or directory (nothing changed)"},
        {"a folder at the -o name", {"replace", archive, "2", wav, "-o", dir.path().string()},
         "cannot save " + dir.path().string() + ": Is a directory (nothing changed)"},
        {"an -o file marked read-only", {"import", archive, folder, "-o", locked},
         "cannot save " + locked + ": Permission denied (nothing changed)"},
        {"an -o file an editor holds", {"replace", archive, "2", wav, "-o", other},
         "cannot save " + other + ": an editor has it open (nothing changed)"},
        {"an archive an editor holds", {"replace", other, "2", wav},
         "cannot open " + other + ": another editor has it open"},
        {"a folder at ARCHIVE.bak", {"replace", archive, "2", wav, "--backup"},
         "cannot make the backup " + archive + ".bak: Is a directory (nothing changed)"},
    };
    for (const Target& target : targets)
        expectTheSameRefusal(target);

    fs::remove(archive + ".bak");
    writeFile(archive + ".bak", Bytes(3, 'b'));
    ASSERT_EQ(::chmod((archive + ".bak").c_str(), 0444), 0);
    expectTheSameRefusal({"an ARCHIVE.bak marked read-only", {"replace", archive, "2", wav, "--backup"},
                          "cannot make the backup " + archive + ".bak: Permission denied (nothing changed)"});
    fs::remove(archive + ".bak");

    // Root may open a read-only archive and is refused at the save; anyone else at the open.
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    expectTheSameRefusal({"an archive marked read-only", {"import", archive, folder},
                          root ? "cannot save " + archive + ": Permission denied (nothing changed)"
                               : "cannot open " + archive + ": Permission denied"});
    ASSERT_EQ(::chmod(archive.c_str(), 0644), 0);
}

// A folder this user may not write: root passes every permission check, so an ordinary user's
// view is what is tested, through setuid in the child when the test runs as root.
TEST_F(DryRunTest, AFolderThisUserMayNotWriteIsRefusedDryAsForReal)
{
    const std::function<void()> ordinaryUser = asOrdinaryUser();
    const fs::path folder = dir.path() / "closed";
    fs::create_directory(folder);
    const std::string inside = (folder / "sounds.drs").string();
    writeFile(inside, canonical);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(wav.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(inside.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    expectTheSameRefusal({"in place", {"replace", inside, "2", wav},
                          "cannot save " + inside + ": Permission denied (nothing changed)", ordinaryUser});
    expectTheSameRefusal({"with -o", {"replace", archive, "2", wav, "-o", (folder / "copy.drs").string()},
                          "cannot save " + (folder / "copy.drs").string() + ": Permission denied (nothing changed)",
                          ordinaryUser});
    EXPECT_EQ(readFile(inside), canonical);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

// A file system mounted read-only, made in a mount namespace of the child's own.
TEST_F(DryRunTest, AReadOnlyMountIsRefusedDryAsForReal)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount needs root";
    const fs::path mounted = dir.path() / "mounted";
    fs::create_directory(mounted);
    const std::string inside = (mounted / "sounds.drs").string();
    writeFile(inside, canonical);
    auto readOnly = [folder = mounted.string()] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(98);
    };
    if (run({"list", inside}, readOnly).status == 98)
        GTEST_SKIP() << "this machine makes no mount namespace";
    expectTheSameRefusal({"in place", {"replace", inside, "2", wav}, "cannot open " + inside + ": Read-only file system",
                          readOnly});
    expectTheSameRefusal({"with -o", {"replace", archive, "2", wav, "-o", (mounted / "copy.drs").string()},
                          "cannot save " + (mounted / "copy.drs").string() + ": Read-only file system (nothing changed)",
                          readOnly});
    EXPECT_EQ(readFile(inside), canonical);
}

} // namespace
