// Another program cuts the archive short while a command runs: the command ends with the open's own
// message and status 1, writes nothing and leaves nothing behind. The cut comes the moment the
// command has mapped the archive, found by tracing its system calls, so every run meets it.

#include "tests/cli/CliFixture.h"

#include <sys/syscall.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class ShrinkTest : public CliFixture {
protected:
    void SetUp() override
    {
        // Entries of 40 kB, so that a cut can spare every entry's header and take sound alone.
        std::vector<Bytes> large(DRSEntryCount, makeToneWav(22050, 1, 20000));
        write("sounds.drs", makeDrs(large));
        const fs::path folder = dir.path() / "new";
        fs::create_directory(folder);
        writeFile(folder / "002.wav", makeToneWav(22050, 1, 10));
        writeFile(dir.file("new.wav"), makeToneWav(22050, 1, 10));
    }

    // Runs zumel-cli and cuts the archive to `size` bytes once the command has mapped it: when the
    // exit of an mmap of its length comes.
    CliResult runAndCut(const std::vector<std::string>& args, std::size_t size)
    {
        const auto length = static_cast<std::uint64_t>(fs::file_size(archive));
        bool mapping = false;
        return runTraced(args, [&](const __ptrace_syscall_info& call) {
            if (call.op == PTRACE_SYSCALL_INFO_ENTRY)
                mapping = call.entry.nr == SYS_mmap && call.entry.args[1] == length;
            if (call.op != PTRACE_SYSCALL_INFO_EXIT || !mapping)
                return Traced::Continue;
            fs::resize_file(archive, size);
            return Traced::Detach;
        });
    }
};

// A cut into the entries' headers meets every command while it loads the archive; a cut into the
// last entry's sound meets those that read sound, most of them while writing it (a system call
// given a lost page fails where the program's own read of it is a signal).
TEST_F(ShrinkTest, ACommandWhoseArchiveIsCutShortEndsWithAMessageAndWritesNothing)
{
    const std::string out = dir.file("out");
    const std::vector<std::vector<std::string>> readingSound = {
        {"list", archive, "--json"},
        {"diff", archive, dir.file("copy of sounds.drs")},
        {"extract", archive, out},
        {"replace", archive, "2", dir.file("new.wav"), "-o", dir.file("copy.drs")},
        {"import", archive, dir.file("new"), "-o", dir.file("copy.drs")},
        {"replace", archive, "2", dir.file("new.wav")},
    };
    std::vector<std::vector<std::string>> readingHeaders = readingSound;
    readingHeaders.push_back({"check", archive});
    const Bytes whole = readFile(archive);
    writeFile(dir.file("copy of sounds.drs"), whole);
    // At a page's start, so that the bytes past the cut lie on lost pages, not on the zeros that
    // fill the rest of the page where the file now ends.
    const std::size_t lastSound = (whole.size() - 20000) / 4096 * 4096;
    for (auto [cut, commands] : {std::pair {std::size_t(DRSHeaderSize + 100), readingHeaders}, std::pair {lastSound, readingSound}}) {
        for (const auto& args : commands) {
            SCOPED_TRACE(testing::PrintToString(args) + " cut to " + std::to_string(cut));
            writeFile(archive, whole);
            const std::vector<std::string> names = namesIn(dir.path());
            CliResult result = runAndCut(args, cut);
            if (result.status == 126)
                GTEST_SKIP() << "this machine lets no process be traced";
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "zumel-cli: cannot open " + archive + ": it became shorter while it was read\n");
            EXPECT_FALSE(fs::exists(dir.file("copy.drs")));
            if (fs::exists(out)) {
                EXPECT_TRUE(fs::is_empty(out)) << "no extracted file";
                fs::remove(out);
            }
            EXPECT_EQ(namesIn(dir.path()), names) << "nothing written beside the archive";
        }
    }
}

} // namespace
