// One grammar and one voice for every command line: a word before the command, an argument or an
// option a command does not take, a rule broken or a value an option does not take is refused with
// status 2, in zumel-cli's own words after the command's name, with the nearest word where one is
// near. No text of the command-line parser or of the JSON library reaches the user.

#include "tests/cli/CliFixture.h"

#include <regex>
#include <sstream>

using namespace fixtures;

namespace {

// Runs the command-line program on wrong and right command lines and compares its exit status and
// words with what is expected. The fixture adds nothing to CliFixture, whose archive, canonical
// bytes, write and run the tests use directly. Refusals are compared with the whole of the error
// output, so rewording a message, listing another command or adding a flag means changing the
// expected strings here too. Help and version texts are matched by patterns instead, and the
// command names found in the help are fed back into run. The two refusal tests finish by comparing
// the archive with its canonical bytes.
class GrammarTest : public CliFixture {};

// Phrases of CLI11 and of nlohmann::json, which only a message that escaped us would hold.
const char* const ForeignPhrases[] = {"is required",    "requires",        "excludes",          "At Most",
                                      "At least",       "received",        "Could not convert", "not in range",
                                      "Run with --help", "The following", "json.exception",    "parse error",
                                      "type must be",   "Expected exactly", "TEXT",              "ValidationError"};

// Works from one table: each row is run as a command line of its own, and all rows share one
// archive, so the check for stray writes can wait until the loop is done.
TEST_F(GrammarTest, EveryWrongCommandLineIsRefusedInOurWords)
{
    // A real sound file, so that rows naming it are refused for the one thing wrong with them and
    // not for an input that cannot be opened.
    const std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    // Only the path is made here, not the file: the report rows name it as their output, and its
    // absence is checked at the end.
    const std::string page = dir.file("page.html");
    // The tail of every message about an unknown command. It holds the final newline, so rows that
    // append it add none of their own, and any suggested word stands before it.
    const std::string commands = "; the commands are list, extract, replace, import, check, fix, convert, diff, play, report, mods, identify, help\n";
    // Each row holds the arguments, the exit status and the exact error text. Neighbouring rows
    // often differ in one point: "lst" is near enough to "list" to get a suggestion while "foo"
    // gets none. With "replace 17 wav" the two words fill ARCHIVE and INDEX, so FILE is reported
    // missing before either is judged. Entry numbers run from 0 to 143, whereas --top is a count
    // and runs from 1 to 144. The import row expects status 1, because its command line is well
    // formed and only the work itself fails.
    const FailureCase cases[] = {
        {{"foo", "list", archive}, 2, "zumel-cli: \"foo\" is not a command" + commands},
        {{"lst", archive}, 2, "zumel-cli: \"lst\" is not a command; did you mean \"list\"" + commands},
        {{"--json", "list", archive}, 2, "zumel-cli: \"--json\" is no option of zumel-cli itself: options go after the command\n"},
        {{"--verison"}, 2, "zumel-cli: \"--verison\" is not an option; did you mean \"--version\"\n"},
        {{"help", "list", archive}, 2, "zumel-cli: help: \"" + archive + "\" is an argument too many\n"},
        {{"help", "lst"}, 2, "zumel-cli: help: \"lst\" is not a command; did you mean \"list\"" + commands},
        {{"list", archive, "--jsn"}, 2, "zumel-cli: list: \"--jsn\" is not an option; did you mean \"--json\"\n"},
        {{"list", archive, "--frobnicate"}, 2, "zumel-cli: list: \"--frobnicate\" is not an option\n"},
        {{"list", archive, "extra"}, 2, "zumel-cli: list: \"extra\" is an argument too many\n"},
        {{"replace", archive, "2"}, 2, "zumel-cli: replace: FILE is missing: replace takes ARCHIVE INDEX FILE\n"},
        {{"replace", "17", wav}, 2, "zumel-cli: replace: FILE is missing: replace takes ARCHIVE INDEX FILE\n"},
        {{"replace", archive, "200", wav}, 2, "zumel-cli: replace: \"200\" is not an entry number from 0 to 143\n"},
        {{"replace", archive, "2", wav, "--match-loudness"}, 2, "zumel-cli: replace: --match-loudness needs --convert\n"},
        {{"replace", archive, "2", wav, "--as-is", "--convert"}, 2,
         "zumel-cli: replace: --as-is and --convert cannot be given together\n"},
        {{"replace", archive, "2", wav, "--channels", "9", "--convert"}, 2,
         "zumel-cli: replace: --channels takes 1 to 8, not \"9\"\n"},
        {{"extract", archive, dir.file("x"), "--only", "200"}, 2,
         "zumel-cli: extract: --only takes entry numbers from 0 to 143 and ranges of them, not \"200\"\n"},
        {{"check", archive, "--strict"}, 2, "zumel-cli: check: --strict needs --audio\n"},
        {{"report", archive}, 2, "zumel-cli: report: -o OUT or --json is needed\n"},
        {{"report", archive, "-o", page, "--json"}, 2, "zumel-cli: report: -o and --json cannot be given together\n"},
        {{"report", archive, "-o", page, "--against", archive, "--against", archive}, 2,
         "zumel-cli: report: --against is given twice\n"},
        {{"report", archive, "-o"}, 2, "zumel-cli: report: -o needs its OUT\n"},
        {{"report", archive, "-o", page, "--embed", "abc"}, 2, "zumel-cli: report: --embed takes 0 to 1024 MiB, not \"abc\"\n"},
        {{"report", archive, "-o", page, "--embed", "-1"}, 2, "zumel-cli: report: --embed takes 0 to 1024 MiB, not \"-1\"\n"},
        {{"report", archive, "-o", page, "--loudness-spread", "0"}, 2,
         "zumel-cli: report: --loudness-spread takes 0.1 to 100 LU, not \"0\"\n"},
        {{"report", archive, "-o", page, "--link", "--embed", "1"}, 2,
         "zumel-cli: report: --embed and --link cannot be given together\n"},
        {{"convert", wav, dir.file("out.wav"), "--like", "sounds"}, 2,
         "zumel-cli: convert: --like takes ARCHIVE:INDEX with an entry number from 0 to 143, not \"sounds\"\n"},
        {{"convert", wav, dir.file("out.wav"), "--like", ":3"}, 2,
         "zumel-cli: convert: --like takes ARCHIVE:INDEX with an entry number from 0 to 143, not \":3\"\n"},
        {{"import", archive, wav}, 1, "zumel-cli: cannot import " + wav + ": it is a file, not a folder\n"},
        {{"fix", archive, "--loudness=1"}, 2, "zumel-cli: fix: --loudness is a flag: it takes no value, not \"1\"\n"},
        {{"fix", archive, "--dc=true"}, 2, "zumel-cli: fix: --dc is a flag: it takes no value, not \"true\"\n"},
        {{"check", archive, "--audio", "--allow", "17:lengthy"}, 2,
         "zumel-cli: check: --allow takes an entry and a flag, INDEX:FLAG such as 17:length, not \"17:lengthy\"; the flags "
         "are not-wav, strange-samples, short-data, unmeasured, silent, clipping, clipped-below-full-scale, over-full-scale, "
         "dc-offset, leading-silence, trailing-silence, loudness and length\n"},
        {{"check", archive, "--allow", "17:length"}, 2, "zumel-cli: check: --allow needs --audio\n"},
        {{"play", archive}, 2, "zumel-cli: play: an archive's entries are played by their numbers: play " + archive + " INDEX...\n"},
        {{"mods", "ad", archive}, 2,
         "zumel-cli: mods: \"ad\" is no action of mods (add, list, remove, order, prefer, check, rebase or report); did you mean \"add\"\n"},
        {{"mods", "remove", archive}, 2, "zumel-cli: mods: mods remove takes GAME NAME\n"},
        {{"mods", "list", archive, "voices"}, 2, "zumel-cli: mods: mods list takes GAME\n"},
        {{"mods", "remove", archive, "voices", "--over"}, 2, "zumel-cli: mods: --over goes with mods add\n"},
        {{"mods", "report", archive}, 2, "zumel-cli: mods: mods report needs -o PAGE\n"},
        {{"mods", "add", archive, "voices", "--over", "--under"}, 2, "zumel-cli: mods: --under and --over cannot be given together\n"},
        {{"mods", "prefer", archive, "200", "voices"}, 2, "zumel-cli: mods: \"200\" is not an entry number from 0 to 143\n"},
        {{"identify", archive}, 2, "zumel-cli: identify: CLIP is missing: identify takes ARCHIVE CLIP...\n"},
        {{"identify", archive, wav, "--top", "0"}, 2, "zumel-cli: identify: --top takes 1 to 144, not \"0\"\n"},
        {{"identify", archive, wav, "--all", "--top", "3"}, 2, "zumel-cli: identify: --all and --top cannot be given together\n"},
        {{"mods", "check", dir.file("missing.drs")}, 2, "zumel-cli: cannot open " + dir.file("missing.drs") + ": No such file or directory\n"},
    };
    for (const FailureCase& c : cases) {
        // Names the row in a failure report; the checks below sit on the same lines for every row
        // and would not tell which one failed.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        // Equality, not a search: an extra line or a second message on the error output fails the
        // row as well.
        EXPECT_EQ(result.err, c.message);
        // Not made redundant by the equality above: if a library's wording were copied into an
        // expected message, that check would pass and this one would fail. The search is
        // case-sensitive, so "TEXT" does not match "text".
        for (const char* phrase : ForeignPhrases)
            EXPECT_EQ(result.err.find(phrase), std::string::npos) << phrase;
    }
    // Rows with replace, import and fix name this archive, so a command that wrote before refusing
    // would show here, though not which row did it.
    EXPECT_EQ(readFile(archive), canonical);
    EXPECT_FALSE(std::filesystem::exists(page));
}

// A loudness target that is none of the forms and names no file is a slip of the command line,
// in every command that takes one; the words list the forms.
TEST_F(GrammarTest, ALoudnessTargetThatIsNoneOfTheFormsIsAUsageError)
{
    const std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    // Ends just after an opening quote: the refused word, the closing quote and the rest of the
    // sentence are added where the message is compared.
    const std::string forms = "--loudness-target takes replaced (the entry it replaces), median (the archive's median), "
                              "ARCHIVE (the same entry in another archive), ARCHIVE:INDEX (that entry) or a figure in "
                              "LUFS, -70 to 0, not \"";
    // Each command line is complete apart from the target, including --match-loudness where
    // replace and convert are to match, and --convert, which replace needs for it. That leaves the
    // target as the only thing to refuse. The first word doubles as the command's name in the
    // expected message.
    const std::vector<std::string> commands[] = {
        {"replace", archive, "2", wav, "--convert", "--match-loudness"},
        {"convert", wav, dir.file("out.wav"), "--like", archive + ":2", "--match-loudness"},
        {"fix", archive, "--dry-run"},
    };
    // Three commands with four words each give twelve runs. The words are near misses of the
    // forms: "Median" differs from median in case only, "-16LUFS" is a figure with its unit stuck
    // on, "x.drs:" has a colon but no entry number, and "nan" is text that number parsers commonly
    // accept although it lies in no range.
    for (const std::vector<std::string>& command : commands)
        for (const char* word : {"Median", "-16LUFS", "x.drs:", "nan"}) {
            // A copy, because the same command is used again with the next word.
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--loudness-target", word});
            SCOPED_TRACE(testing::PrintToString(args));
            const CliResult result = run(args);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "zumel-cli: " + command[0] + ": " + forms + word + "\", which names no file\n");
        }
    EXPECT_EQ(readFile(archive), canonical);
}

// help and -V are words of the program, and its help names only commands that exist.
TEST_F(GrammarTest, HelpAndVersionAreTheProgramsOwn)
{
    for (const char* version : {"-V", "--version"}) {
        const CliResult said = run({version});
        EXPECT_EQ(said.status, 0);
        // regex_match must cover the whole output, so exactly one line with a version is accepted;
        // the pattern leaves the number open, and a new version does not break the test.
        EXPECT_TRUE(std::regex_match(said.out, std::regex("zumel-cli [0-9.]+\n"))) << said.out;
    }
    const CliResult help = run({"help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(run({"--help"}).out, help.out);
    // Holds iterators into help.out rather than copies, so the string searched must outlive it;
    // searching the output of a temporary result would not do.
    std::smatch named;
    ASSERT_TRUE(std::regex_search(help.out, named, std::regex("Commands: ([a-z, ]+)\\."))) << help.out;
    // The order counts as well as the names. Unlike the list in the refusal messages, this one
    // does not end with help.
    EXPECT_EQ(named[1].str(), "list, extract, replace, import, check, fix, convert, diff, play, report, mods, identify");
    // Picks the command table out of the help: a line indented by exactly two spaces, a lower-case
    // word, then at least two spaces before its description. Deeper indented lines and options
    // such as -V do not match. It needs a name of its own because the iterator keeps a pointer to
    // it.
    const std::regex listedCommand("\n  ([a-z]+) {2,}");
    for (auto line = std::sregex_iterator(help.out.begin(), help.out.end(), listedCommand); line != std::sregex_iterator();
         ++line)
        EXPECT_EQ(run({(*line)[1].str(), "--help"}).status, 0) << (*line)[1];
}

// Every command's help ends with lines to copy: the command as a person would type it.
TEST_F(GrammarTest, EveryCommandsHelpEndsWithExamples)
{
    for (const char* command : {"list", "extract", "replace", "import", "check", "convert", "diff", "play", "report"}) {
        SCOPED_TRACE(command);
        const CliResult help = run({"help", command});
        EXPECT_EQ(help.status, 0);
        // The last such heading is taken, and the newline before it keeps the word from matching
        // in the middle of a line.
        const std::size_t examples = help.out.rfind("\nExamples:\n");
        // Has to stop the test here: npos + 11 would wrap round to 10 and the lines would be read
        // from the middle of the help.
        ASSERT_NE(examples, std::string::npos) << help.out;
        // 11 is the length of the heading searched for: nine characters of "Examples:" and a
        // newline on either side. Reading thus starts at the first example.
        std::istringstream lines(help.out.substr(examples + 11));
        int count = 0;
        // Stops at the first empty line or at the end of the text, and count is the number of
        // lines checked. The space after the command's name keeps a longer word that merely begins
        // with it from passing.
        for (std::string line; std::getline(lines, line) && !line.empty(); ++count)
            EXPECT_TRUE(line.starts_with(std::string("  zumel-cli ") + command + " ")) << line;
        // Without this, a heading with nothing beneath it would pass, since the loop would check
        // no line.
        EXPECT_GE(count, 1);
    }
}

} // namespace
