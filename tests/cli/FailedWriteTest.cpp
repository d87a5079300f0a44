// Nothing is lost when a write fails: each rename, link and flush of a command is made to fail in
// turn, as a file system that runs out of room or goes away fails it. A save with a backup then
// says truly what changed; a patch folder on a file system whose rename takes no flags keeps the
// older patch at its name, and no later run deletes a result it did not make.

#include "tests/cli/CliFixture.h"

#include <map>
#include <set>
#include <sys/syscall.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

bool namesOrFlushes(unsigned long long call)
{
    static const std::set<unsigned long long> calls = {SYS_rename, SYS_renameat, SYS_renameat2, SYS_link, SYS_linkat,
                                                       SYS_fsync,  SYS_fdatasync, SYS_syncfs};
    return calls.contains(call);
}

class FailedWriteTest : public CliFixture {
protected:
    // Runs zumel-cli with its `at`th rename, link or flush refused (from 1; 0 refuses none);
    // renames with flags are refused throughout where `noFlags`, as NFS refuses them. `counted` is
    // how many such calls it made.
    CliResult runFailingAt(const std::vector<std::string>& args, int at, int& counted, bool noFlags = false)
    {
        counted = 0;
        return runTraced(args, [&](const __ptrace_syscall_info& call) {
            if (call.op != PTRACE_SYSCALL_INFO_ENTRY || !namesOrFlushes(call.entry.nr))
                return Traced::Continue;
            if (noFlags && call.entry.nr == SYS_renameat2 && call.entry.args[4] != 0)
                return Traced::Refuse;
            return ++counted == at ? Traced::Refuse : Traced::Continue;
        });
    }
};

// A save with --backup that fails at any step leaves the archive whole, old or new; where it
// failed, the words say whether the backup was made anew, and the backup is what they say.
TEST_F(FailedWriteTest, AFailedSaveWithABackupSaysWhatChanged)
{
    const std::string backup = archive + ".bak", wav = write("new.wav", makeToneWav(22050, 1, 300));
    const Bytes olderBackup = makeDrs(std::vector<Bytes>(entries.size(), makeToneWav(8000, 1, 20)));
    const std::vector<std::string> args = {"replace", archive, "3", wav, "--backup"};
    int total = 0;
    writeFile(backup, olderBackup);
    const CliResult whole = runFailingAt(args, 0, total);
    if (whole.status == 126)
        GTEST_SKIP() << "this machine lets no process be traced";
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Bytes saved = readFile(archive);
    ASSERT_GT(total, 2);
    for (int at = 1; at <= total; ++at) {
        SCOPED_TRACE("failing call " + std::to_string(at) + " of " + std::to_string(total));
        // A backup is a second name of the file it was made of: both go before they are written anew.
        fs::remove(archive);
        fs::remove(backup);
        writeFile(archive, canonical);
        writeFile(backup, olderBackup);
        int counted = 0;
        const CliResult result = runFailingAt(args, at, counted);
        const Bytes now = readFile(archive);
        EXPECT_TRUE(now == canonical || now == saved) << "the archive is whole";
        if (result.status == 0) {
            EXPECT_EQ(now, saved);
            EXPECT_EQ(readFile(backup), canonical);
        } else if (result.err.find("(nothing changed)") != std::string::npos) {
            EXPECT_EQ(now, canonical);
            EXPECT_EQ(readFile(backup), olderBackup) << result.err;
        } else {
            EXPECT_NE(result.err.find(" is as it was; " + backup + " now holds it as it is)"), std::string::npos) << result.err;
            EXPECT_EQ(now, canonical);
            EXPECT_EQ(readFile(backup), canonical);
        }
    }
}

// A patch written again where rename cannot exchange two folders: whichever rename fails, the
// older patch is at its name afterwards, and the next run, whole, replaces it with the new one.
TEST_F(FailedWriteTest, AFailedPatchLeavesTheOlderOneWhereRenameTakesNoFlags)
{
    std::vector<Bytes> changed = entries;
    changed[3] = makeToneWav(11025, 1, 80);
    const std::string other = write("other.drs", makeDrs(changed)), patch = dir.file("patch");
    std::vector<Bytes> first = entries;
    first[40] = makeToneWav(11025, 1, 90);
    ASSERT_EQ(run({"diff", archive, write("first.drs", makeDrs(first)), "--extract", patch}).status, 1);
    ASSERT_EQ(namesIn(patch), (std::vector<std::string> {"040.wav", "manifest.json"}));
    const Bytes olderManifest = readFile(patch + "/manifest.json");
    const std::vector<std::string> args = {"diff", archive, other, "--extract", patch, "--force"};
    int total = 0;
    runFailingAt(args, 0, total, true);
    const Bytes newManifest = readFile(patch + "/manifest.json");
    for (int at = 1; at <= total; ++at) {
        SCOPED_TRACE("failing call " + std::to_string(at) + " of " + std::to_string(total));
        fs::remove_all(patch);
        ASSERT_EQ(run({"diff", archive, dir.file("first.drs"), "--extract", patch}).status, 1);
        int counted = 0;
        const CliResult failed = runFailingAt(args, at, counted, true);
        ASSERT_TRUE(fs::is_directory(patch)) << "a patch is at its name: " << failed.err;
        const Bytes manifest = readFile(patch + "/manifest.json");
        EXPECT_TRUE(manifest == olderManifest || manifest == newManifest);
        if (failed.status != 1)
            EXPECT_EQ(manifest, olderManifest) << "a failed run leaves the older patch";
        EXPECT_EQ(runFailingAt(args, 0, counted, true).status, 1);
        EXPECT_EQ(readFile(patch + "/manifest.json"), newManifest);
        EXPECT_EQ(namesIn(patch), (std::vector<std::string> {"003.wav", "manifest.json"}));
    }
}

} // namespace
