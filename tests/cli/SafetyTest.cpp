// What zumel-cli does with outputs that already exist, pipes, hostile bytes and files it may only
// read: it never writes into an existing file, never blocks, never prints a control byte.

#include "sound/WAVInfo.h"
#include "tests/cli/CliFixture.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class SafetyTest : public CliFixture {};

// A command that would block on a pipe is stopped by this alarm, and then fails its test.
void stopAfterTenSeconds() { ::alarm(10); }

TEST_F(SafetyTest, ExtractReplacesALinkAtAnOutputsNameAndNeverWritesItsTarget)
{
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    std::string precious = write("precious.txt", Bytes(5, 'p'));
    fs::create_symlink(precious, out / "000.wav");

    CliResult refused = run({"extract", archive, out.string(), "--only", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(fs::is_symlink(out / "000.wav")) << "without --force nothing is replaced";

    CliResult forced = run({"extract", archive, out.string(), "--only", "0", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_FALSE(fs::is_symlink(out / "000.wav"));
    EXPECT_EQ(readFile(out / "000.wav"), entries[0]);
    EXPECT_EQ(readFile(precious), Bytes(5, 'p'));
}

// A full disk stops the new file part way: the old file stays whole and nothing is left beside it.
TEST_F(SafetyTest, AnExtractThatRunsOutOfSpaceLeavesTheOldFileWhole)
{
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    std::vector<Bytes> big = entries;
    big[0] = makeToneWav(44100, 2, 3000);
    write("sounds.drs", makeDrs(big));
    writeFile(out / "000.wav", Bytes(100, 'o'));
    CliResult result = run({"extract", archive, out.string(), "--only", "0", "--force"}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zumel-cli: cannot write " + (out / "000.wav").string() + ": File too large\n");
    EXPECT_EQ(readFile(out / "000.wav"), Bytes(100, 'o'));
    EXPECT_EQ(namesIn(out), std::vector<std::string> {"000.wav"});
}

// A FIFO, or a link to one, where a file is read or written is refused at once: nothing waits
// for a writer that never comes, holding the archive's lock meanwhile.
TEST_F(SafetyTest, PipesAreRefusedAtOnceWhereverAFileIsExpected)
{
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir.path() / "new", links = dir.path() / "links", out = dir.path() / "out";
    for (const fs::path& made : {folder, links, out})
        fs::create_directory(made);
    ASSERT_EQ(::mkfifo((folder / "005.flac").c_str(), 0600), 0);
    fs::create_symlink(fifo, links / "005.wav");
    ASSERT_EQ(::mkfifo((out / "000.wav").c_str(), 0600), 0);

    const std::string notRegular = ": it is not a regular file\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", fifo, dir.file("x.wav"), "--rate", "8000", "--channels", "1", "--bits", "16"},
         "zumel-cli: cannot read " + fifo + notRegular},
        {{"replace", archive, "3", fifo, "--convert"}, "zumel-cli: cannot read " + fifo + notRegular},
        {{"replace", archive, "3", fifo}, "zumel-cli: cannot read " + fifo + notRegular},
        {{"import", archive, folder.string(), "--convert"}, "zumel-cli: cannot read " + (folder / "005.flac").string() + notRegular},
        {{"import", archive, links.string(), "--convert"}, "zumel-cli: cannot read " + (links / "005.wav").string() + notRegular},
        {{"extract", archive, out.string(), "--only", "0", "--force"}, "zumel-cli: cannot write " + (out / "000.wav").string() + notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliResult result = run(c.args, stopAfterTenSeconds);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(readFile(archive), canonical);
    }
}

// A chunk id is four bytes of the file; an escape byte there must reach no terminal, and bytes
// that are not UTF-8 must not break the JSON.
TEST_F(SafetyTest, BytesFromTheFileArePrintedEscaped)
{
    Bytes hostile = makeToneWav(8000, 1, 10);
    const Bytes junk = {'\x1b', '[', '2', 'J', 4, 0, 0, 0, 0xff, 0xfe, 0, 0};
    hostile.insert(hostile.end(), junk.begin(), junk.end());
    entries[7] = hostile;
    write("sounds.drs", makeDrs(entries));

    CliResult check = run({"check", archive});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("entry 007: the RIFF header gives"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find('\x1b'), std::string::npos) << "no escape byte reaches the terminal";

    hostile.resize(hostile.size() - junk.size());
    const Bytes invalid = {0xff, 0xc3, 'x', 'y', 200, 0, 0, 0};
    hostile.insert(hostile.end(), invalid.begin(), invalid.end());
    entries[7] = hostile;
    write("sounds.drs", makeDrs(entries));
    CliResult json = run({"list", archive, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json rows = nlohmann::json::parse(json.out)["entries"];
    EXPECT_EQ(rows[7]["problems"][1], "the \\xff\\xc3xy chunk runs 200 bytes past the end") << rows[7]["problems"];
}

// With -o the archive is only read: a user who may read it but not write it makes a copy, and so
// does anyone while an editor holds it.
TEST_F(SafetyTest, ACopyNeedsOnlyTheRightToReadTheArchive)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    std::vector<Bytes> expected = entries;
    expected[2] = readFile(wav);

    TDRSObject editor;
    editor.Open(archive);
    CliResult beside = run({"replace", archive, "2", wav, "-o", dir.file("copy.drs")});
    ASSERT_EQ(beside.status, 0) << beside.err;
    expectCanonical(readFile(dir.file("copy.drs")), expected);
    editor.Close();
    EXPECT_EQ(readFile(archive), canonical);
}

TEST_F(SafetyTest, AReaderWhoMayNotWriteTheArchiveMakesACopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's archive needs root to make";
    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0644), 0);
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    const fs::path mine = dir.path() / "mine";
    fs::create_directory(mine);
    ASSERT_EQ(::chown(mine.c_str(), Nobody, Nobody), 0);
    fs::create_directory(mine / "new");
    writeFile(mine / "new" / "002.wav", readFile(wav));
    const std::function<void()> asNobody = asOrdinaryUser();
    std::vector<Bytes> expected = entries;
    expected[2] = readFile(wav);
    for (const auto& args : {std::vector<std::string> {"replace", archive, "2", wav, "-o", (mine / "a.drs").string()},
                             std::vector<std::string> {"import", archive, (mine / "new").string(), "-o",
                                                       (mine / "b.drs").string()}}) {
        SCOPED_TRACE(args[0]);
        CliResult result = run(args, asNobody);
        ASSERT_EQ(result.status, 0) << result.err;
        expectCanonical(readFile(args.back()), expected);
    }
    CliResult inPlace = run({"replace", archive, "2", wav}, asNobody);
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(inPlace.err, "zumel-cli: cannot open " + archive + ": Permission denied\n");
    EXPECT_EQ(readFile(archive), canonical);
}

} // namespace
