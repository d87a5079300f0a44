// What scripts and people rely on from every command of zumel-cli: one exit-status rule, failures
// that name their file or entry, one voice, help in the manual page's words, --quiet, progress on
// a terminal only, and one rule for a format given in part.

#include "sound/WAVInfo.h"
#include "tests/fixtures/Audio.h"
#include "tests/cli/CliFixture.h"

#include <sndfile.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Runs zumel-cli through CliFixture and holds its exit status, output and error text against
// tables of cases. A test first writes its sound files and archives to dir, then passes argument
// lists to run, runOnTerminal or expectFailures. Changed archives are built from a copy of
// entries, so the fixture's own archive still matches entries; a test that edits entries itself
// has to write the archive again. SCOPED_TRACE labels the cases in the loops, and outputs used
// twice are forced or removed in between.
class ContractTest : public CliFixture {};

// Status 1 has two meanings here. For check and diff it says that something was found, so an
// unreadable archive or unwritable patch moves up to 2. For replace and extract it is the failure
// itself. A wrong command line gives 2: the same short.drs yields 2 from check but 1 from replace.
TEST_F(ContractTest, ExitStatusesFollowOneRule)
{
    const std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    const std::string gaps = write("gaps.drs", makeDrs(entries, {.gap = 3}));
    const std::string unreadable = write("short.drs", Bytes(100, 0));
    // Entry 3 is changed in a copy, so diff between archive and other.drs has exactly one
    // difference, and a patch of it needs one file, 003.wav.
    std::vector<Bytes> changed = entries;
    changed[3] = makeToneWav(8000, 1, 9);
    const std::string other = write("other.drs", makeDrs(changed));
    const fs::path taken = dir.path() / "taken";
    fs::create_directory(taken);
    // This file occupies the name the patch for entry 3 would use. Its three bytes are no WAV
    // data, so an overwrite would show in the comparison after the loop.
    writeFile(taken / "003.wav", Bytes(3, 3));
    // A regular file stands where extract needs a directory, which makes the output unwritable
    // without relying on permissions.
    const std::string inTheWay = write("file", Bytes(1, 0));

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"done", {"list", archive}, 0},
        {"no problems", {"check", archive}, 0},
        {"problems found", {"check", gaps}, 1},
        {"an archive check cannot read", {"check", unreadable}, 2},
        {"alike", {"diff", archive, archive}, 0},
        {"differences found", {"diff", archive, other}, 1},
        {"an archive diff cannot read", {"diff", archive, unreadable}, 2},
        {"a patch that cannot be written", {"diff", archive, other, "--extract", taken.string()}, 2},
        {"a command that failed", {"replace", archive, "2", dir.file("missing.wav")}, 1},
        {"an archive replace cannot read", {"replace", unreadable, "2", wav}, 1},
        {"an output that cannot be written", {"extract", archive, inTheWay}, 1},
        {"an unknown option", {"list", archive, "--frob"}, 2},
        {"an entry outside 0 to 143", {"replace", archive, "144", wav}, 2},
        {"no command", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliResult result = run(c.args);
        // EXPECT rather than ASSERT lets the remaining cases run after a wrong status, and the
        // error text shows why the command ended as it did.
        EXPECT_EQ(result.status, c.status) << result.err;
    }
    EXPECT_EQ(readFile(taken / "003.wav"), Bytes(3, 3)) << "a blocked patch writes nothing";
}

// Every failure names the file or entry it is about, once, with the reason.
TEST_F(ContractTest, EveryFailureNamesItsFileOrEntry)
{
    // Matching loudness needs a level to match, so entry 6 is made silent. Changing entries alone
    // does not touch the disk, hence the archive is written again on the next line.
    entries[6] = makeWav({.samples = Bytes(4000, 0)});
    write("sounds.drs", makeDrs(entries));
    // canonical has to follow the rewritten archive before expectFailures runs, or it would still
    // describe the archive with the old entry 6.
    canonical = readFile(archive);
    Bytes silence = makeWav({.samples = Bytes(4000, 0)});
    const std::string quiet = write("quiet.wav", silence);
    const std::string wav = write("new.wav", makeToneWav(22050, 1, 400));
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    writeFile(folder / "002.wav", readFile(wav));
    // The link points to a file that does not exist: import finds the name 004.wav in the folder,
    // but opening it fails. The sound 002.wav beside it shows that one good file does not carry
    // the batch through.
    fs::create_symlink(dir.file("gone.wav"), folder / "004.wav");

    // Silence on either side stops the match, and the message tells which side: entry 006 when the
    // target is silent, the path of quiet.wav when the source is.
    const FailureCase cases[] = {
        {{"replace", archive, "6", wav, "--convert", "--match-loudness"}, 1,
         "zumel-cli: cannot match the loudness of entry 006: it is silent\n"},
        {{"replace", archive, "2", quiet, "--convert", "--match-loudness"}, 1,
         "zumel-cli: cannot match " + quiet + " to the loudness of entry 002: it is silent\n"},
        {{"import", archive, folder.string()}, 1,
         "zumel-cli: cannot read " + (folder / "004.wav").string() + ": No such file or directory\n"},
    };
    expectFailures(cases);
}

// The help names what each argument is, as the manual page does, shows what must be given, and
// says in words what an option needs; CLI11's own notes stay out of the descriptions.
TEST_F(ContractTest, HelpNamesTheArgumentsAsTheManualPageDoes)
{
    struct Case {
        const char* command;
        std::vector<std::string> shown;
    };
    // The long run of spaces in the last text for replace pins the column where descriptions
    // begin, so a change of help layout fails here as well as a change of words. Parentheses in
    // the usage of report mark a choice of which one must be given.
    const Case cases[] = {
        {"replace", {"Usage: zumel-cli replace ARCHIVE INDEX FILE [OPTIONS]\n", "-o,--output OUT ", "--rate HZ ",
                     "--channels N ", "--bits BITS ", "--rate HZ                     with --convert, the sample rate"}},
        {"extract", {"Usage: zumel-cli extract ARCHIVE DIR [OPTIONS]\n", "--only LIST "}},
        {"convert", {"FILE OUT [OPTIONS]\n", "--like ARCHIVE:INDEX "}},
        {"diff", {"OLD NEW [OPTIONS]\n", "--extract DIR "}},
        {"import", {"ARCHIVE DIR [OPTIONS]\n"}},
        {"report", {"Usage: zumel-cli report ARCHIVE (-o OUT | --json) [OPTIONS]\n"}},
        {"play", {"Usage: zumel-cli play SOUND... [OPTIONS]\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CliResult help = run({c.command, "--help"});
        EXPECT_EQ(help.status, 0);
        for (const std::string& text : c.shown)
            EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
        // This is a plain search for capitals anywhere in the help, so a new placeholder such as
        // POINT would fail on INT although CLI11 did not add it.
        for (const char* note : {"TEXT", "REQUIRED", "Needs:", "Excludes:", "INT"})
            EXPECT_EQ(help.out.find(note), std::string::npos) << note << "\n" << help.out;
        EXPECT_EQ(run({"help", c.command}).out, help.out) << "help COMMAND is COMMAND --help";
    }
}

TEST_F(ContractTest, QuietSaysOnlyWarningsAndFailures)
{
    const std::string other = write("other.wav", makeToneWav(8000, 2, 50));
    // The result goes to copy.drs, so the fixture's archive stays as it was for the extract, check
    // and diff runs below.
    CliResult quiet = run({"replace", archive, "3", other, "-o", dir.file("copy.drs"), "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(quiet.err.starts_with("zumel-cli: warning: " + other + ": another format")) << quiet.err;
    CliResult extracted = run({"extract", archive, dir.file("out"), "-q"});
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(extracted.out + extracted.err, "");
    // The same command as before now meets the files of the first extract and must fail, so the
    // order of the two runs matters. Quiet does not silence the reason.
    CliResult failed = run({"extract", archive, dir.file("out"), "-q"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("already exists"), std::string::npos);

    // check and diff say what they found, not the line that sums it up.
    const std::string gaps = write("gaps.drs", makeDrs(entries, {.gap = 3}));
    std::vector<Bytes> changed = entries;
    changed[3] = makeToneWav(8000, 1, 9);
    const std::string changedArchive = write("changed.drs", makeDrs(changed));
    EXPECT_EQ(run({"check", archive, "-q"}).out, "");
    EXPECT_EQ(run({"check", gaps, "--quiet"}).out.find(": 1"), std::string::npos) << "no summary";
    EXPECT_NE(run({"check", gaps, "--quiet"}).out.find("a gap of 3 bytes before entry 001"), std::string::npos);
    const CliResult diff = run({"diff", archive, changedArchive, "-q"});
    EXPECT_EQ(diff.status, 1);
    // Entry 3 alone differs, so its line, with the number padded to three digits, must come first;
    // the word identical belongs to the summary that -q drops.
    EXPECT_TRUE(diff.out.starts_with("003: ") && diff.out.find("identical") == std::string::npos) << diff.out;
}

// A batch shows its progress on a terminal, one kind for every command, and none on a pipe; what
// the command says next starts a line of its own.
TEST_F(ContractTest, ProgressShowsOnATerminalOnly)
{
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    // Two float files give import a batch of two, which is where the 2/2 in its progress line
    // comes from.
    writeAudio((folder / "002.wav").string(), sine(44100, 1, 0.2, 440, 0.3), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio((folder / "003.wav").string(), sine(44100, 1, 0.2, 440, 0.3), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    struct Case {
        std::vector<std::string> args;
        std::string progress;
        std::string next; // the start of the line said after it
    };
    const Case cases[] = {
        {{"extract", archive, dir.file("out")}, "\rextracting 144/144 entries", "extracted 144 entries"},
        {{"import", archive, folder.string(), "--convert", "-o", dir.file("copy.drs")}, "\rconverting 2/2 files",
         "replaced 002"},
        {{"convert", (folder / "002.wav").string(), dir.file("one.wav")},
         "\rconverting " + (folder / "002.wav").string() + " 100/100 %", "converted "},
    };
    // Both runs of a case use the same arguments, and extract and convert refuse outputs that
    // already exist. Clearing all three paths works for every case, since removing a path that is
    // absent is no error.
    auto removeOutputs = [this] {
        fs::remove_all(dir.file("out"));
        fs::remove(dir.file("copy.drs"));
        fs::remove(dir.file("one.wav"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        CliResult onTerminal = runOnTerminal(c.args);
        EXPECT_EQ(onTerminal.status, 0) << onTerminal.err;
        // The terminal turns a newline into \r\n, so the searched text joins the last progress
        // state, one line end and the next message. Anything printed between them, or a message
        // that continues the progress line, fails the search.
        EXPECT_NE(onTerminal.err.find(c.progress + "\r\n" + c.next), std::string::npos) << onTerminal.err;
        removeOutputs();
        CliResult onPipe = run(c.args);
        EXPECT_EQ(onPipe.status, 0);
        EXPECT_EQ(onPipe.err, "") << "no progress on a pipe";
        removeOutputs();
    }
}

// convert and play fill a format given in part from the source file's own format.
TEST_F(ContractTest, AFormatGivenInPartIsFilledFromTheSourceFile)
{
    const std::string source = dir.file("source.wav");
    writeAudio(source, sine(44100, 2, 0.1, 440, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    struct Case {
        std::vector<std::string> given;
        std::uint32_t rate;
        std::uint16_t channels, bits;
    };
    // What is not given stays at the source's 44100 Hz, 2 channels and 24 bits. With --rate 22050
    // the result is 22050, 2, 24; with --channels 1 and --bits 8 it is 44100, 1, 8.
    const Case cases[] = {
        {{}, 44100, 2, 24},
        {{"--rate", "22050"}, 22050, 2, 24},
        {{"--channels", "1", "--bits", "8"}, 44100, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        const std::string out = dir.file("out.wav");
        std::vector<std::string> args = {"convert", source, out, "--force"};
        args.insert(args.end(), c.given.begin(), c.given.end());
        CliResult result = run(args);
        // A failed run must stop the test here, because out.wav could still be the file of the
        // case before and would then be measured instead.
        ASSERT_EQ(result.status, 0) << result.err;
        const Bytes written = readFile(out);
        const WAVInfo wav = inspectWAV(written.data(), written.size());
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.bitsPerSample, c.bits);
        std::vector<std::string> play = {"play", source};
        play.insert(play.end(), c.given.begin(), c.given.end());
        // SDL's dummy driver lets play run on a machine without a sound device. The status is the
        // one thing checked, so this shows that play accepts the partial format, not what it
        // plays.
        EXPECT_EQ(run(play, [] { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }).status, 0);
    }
}

} // namespace
