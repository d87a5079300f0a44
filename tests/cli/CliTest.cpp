// Runs the real zumel-cli on archives made by the fixture builders.

#include "sound/WAVInfo.h"
#include "tests/cli/CliFixture.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The empty classes only give each group of tests its own name. GoogleTest builds a new fixture
// for each test, so every one begins with a fresh folder and sample archive.
class ListTest : public CliFixture {};
class ExtractTest : public CliFixture {};
class ReplaceTest : public CliFixture {};
class ImportTest : public CliFixture {};
class CheckTest : public CliFixture {};
class RefusalTest : public CliFixture {};
class EntryArgumentsTest : public CliFixture {};
class SaveTest : public CliFixture {};

TEST_F(ListTest, ShowsEveryEntryAsATableAndAsJson)
{
    // Two entries are made unusual: 5 has another format tag and two channels, and 6 breaks off
    // after six bytes, too short for a RIFF header. The listing must show both and still succeed.
    entries[5] = makeWav({.sampleRate = 11025, .channels = 2, .formatTag = 2, .bitsPerSample = 4, .samples = Bytes(100, 1)});
    entries[6] = Bytes {'R', 'I', 'F', 'F', 1, 2};
    const Bytes image = makeDrs(entries);
    // The same name as the fixture's archive, so the path in archive now leads to this image while
    // canonical still holds the old one.
    write("sounds.drs", image);

    CliResult table = run({"list", archive});
    EXPECT_EQ(table.status, 0) << table.err;
    // One line of headings and one for each entry.
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 1 + DRSEntryCount);
    EXPECT_NE(table.out.find("index"), std::string::npos);
    CliResult hashed = run({"list", archive, "--hash"});
    // The table shows the first 12 digits of the hash. The line break in the expected text pins
    // the hash as the last column.
    EXPECT_NE(hashed.out.find("ok   " + sha256Of(entries[7]).substr(0, 12) + "\n"), std::string::npos) << hashed.out;

    CliResult json = run({"list", archive, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["archive"]["path"], archive);
    EXPECT_EQ(document["archive"]["size"], image.size());
    EXPECT_EQ(document["archive"]["sha256"], sha256Of(image));
    EXPECT_EQ(document["archive"]["canonical"], true);
    const nlohmann::json& rows = document["entries"];
    ASSERT_EQ(rows.size(), std::size_t(DRSEntryCount));
    const auto& first = rows[0];
    // The library's own reading of the entry supplies the length of its data, from which the
    // duration below is worked out.
    WAVInfo wav = inspectWAV(entries[0].data(), entries[0].size());
    EXPECT_EQ(first["index"], 0);
    EXPECT_EQ(first["id"], DRSFirstId);
    EXPECT_EQ(first["offset"], DRSHeaderSize);
    EXPECT_EQ(first["size"], entries[0].size());
    EXPECT_EQ(first["sha256"], sha256Of(entries[0]));
    EXPECT_EQ(first["sample_rate"], 8000);
    EXPECT_EQ(first["channels"], 1);
    EXPECT_EQ(first["bits_per_sample"], 16);
    EXPECT_EQ(first["format_tag"], 1);
    // 8000 samples a second of 2 bytes each are 16000 bytes a second. The division drops the
    // fraction: 100 bytes of data would be 6 ms, not 6.25.
    EXPECT_EQ(first["duration_ms"], wav.dataSize * 1000 / 16000) << "whole milliseconds";
    // The JSON library compares 6 and 6.0 as equal, so the type needs a check of its own.
    EXPECT_TRUE(first["duration_ms"].is_number_integer());
    EXPECT_EQ(first["well_formed"], true);
    EXPECT_EQ(rows[5]["format_tag"], 2);
    EXPECT_EQ(rows[5]["channels"], 2);
    EXPECT_EQ(rows[6]["well_formed"], false);
    EXPECT_EQ(rows[6]["problems"][0], "not a RIFF file");

    // Three unused bytes between entries leave the archive readable but no longer canonical, so
    // list must succeed and say so.
    write("gaps.drs", makeDrs(entries, {.gap = 3}));
    CliResult gaps = run({"list", dir.file("gaps.drs"), "--json"});
    EXPECT_EQ(nlohmann::json::parse(gaps.out)["archive"]["canonical"], false);
}

TEST_F(ExtractTest, WritesEntriesUnchangedAndOverwritesOnlyWithForce)
{
    // Neither out nor the folder in it exists yet, so extract has to make both levels.
    const fs::path out = dir.path() / "out" / "sounds";
    CliResult all = run({"extract", archive, out.string()});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(namesIn(out).size(), std::size_t(DRSEntryCount));
    // The sum is formed before += appends it to the path, with no separator: for 7, out/00 and
    // then 7.wav give out/007.wav. Entries 0, 7 and 143 cover the three widths of padding.
    for (int i : {0, 7, 143})
        EXPECT_EQ(readFile(out / (i < 10 ? "00" : i < 100 ? "0" : "") += std::to_string(i) + ".wav"), entries[i]);

    const fs::path some = dir.path() / "some";
    ASSERT_EQ(run({"extract", archive, some.string(), "--only", "3,17,40-42"}).status, 0);
    // A range includes both its ends, so 40-42 gives three files.
    EXPECT_EQ(namesIn(some), (std::vector<std::string> {"003.wav", "017.wav", "040.wav", "041.wav", "042.wav"}));

    // One file in the way refuses the whole extraction before anything is written.
    const fs::path taken = dir.path() / "taken";
    fs::create_directory(taken);
    // Only entry 17 is blocked, and entry 3 comes before it in the list. A program that checked
    // each file just before writing it would leave 003.wav behind.
    writeFile(taken / "017.wav", Bytes(3, 3));
    CliResult refused = run({"extract", archive, taken.string(), "--only", "3,17"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find((taken / "017.wav").string() + ": already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(namesIn(taken), std::vector<std::string> {"017.wav"});
    EXPECT_EQ(readFile(taken / "017.wav"), Bytes(3, 3));
    // With --force the same file is replaced by the entry's bytes.
    EXPECT_EQ(run({"extract", archive, taken.string(), "--only", "17", "--force"}).status, 0);
    EXPECT_EQ(readFile(taken / "017.wav"), entries[17]);
}

TEST_F(ExtractTest, ExtractThenImportOfTheUnchangedFolderGivesTheSameBytes)
{
    const std::string folder = dir.file("sounds");
    ASSERT_EQ(run({"extract", archive, folder}).status, 0);
    // The import goes to a copy first and then over the archive itself, so both ways of saving are
    // held to the same bytes.
    CliResult imported = run({"import", archive, folder, "-o", dir.file("copy.drs")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Files that match their entries must cause no warning and no note.
    EXPECT_TRUE(imported.err.empty()) << imported.err;
    EXPECT_EQ(readFile(dir.file("copy.drs")), canonical);
    ASSERT_EQ(run({"import", archive, folder}).status, 0);
    EXPECT_EQ(readFile(archive), canonical);
}

TEST_F(ReplaceTest, WarnsOfAnotherFormatAndStrictRefusesIt)
{
    // Entry 2 is 22050 Hz mono 16-bit; entry 3 is 44100 Hz stereo.
    std::string same = write("same.wav", makeToneWav(22050, 1, 500));
    // Against entry 3 only the rate differs, as both are 16-bit stereo; that alone makes it
    // another format.
    std::string other = write("other.wav", makeToneWav(8000, 2, 50));

    CliResult matching = run({"replace", archive, "2", same});
    ASSERT_EQ(matching.status, 0) << matching.err;
    EXPECT_TRUE(matching.err.empty()) << matching.err;
    // The line names the old format and size, then the new ones, then the file they came from.
    EXPECT_NE(matching.out.find("replaced 002: 22050 Hz, 1 channel, 16-bit PCM, " + std::to_string(entries[2].size()) +
                                " bytes -> 22050 Hz, 1 channel, 16-bit PCM, " + std::to_string(readFile(same).size()) +
                                " bytes (" + same + ")\n"),
              std::string::npos) << matching.out;
    std::vector<Bytes> expected = entries;
    expected[2] = readFile(same);
    expectCanonical(readFile(archive), expected);

    // Taken after the first replacement, which has already changed the archive, so canonical would
    // no longer fit.
    Bytes before = readFile(archive);
    CliResult strict = run({"replace", archive, "3", other, "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("8000 Hz, 2 channels, 16-bit PCM; entry 003 is 44100 Hz, 2 channels, 16-bit PCM"),
              std::string::npos) << strict.err;
    EXPECT_EQ(readFile(archive), before);

    // Without --strict the same difference is only a warning, and the entry is replaced with
    // status 0.
    CliResult warned = run({"replace", archive, "3", other, "-o", dir.file("out.drs")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.err.find("warning: " + other + ": another format"), std::string::npos) << warned.err;
    EXPECT_EQ(readFile(archive), before) << "-o leaves the archive as it was";
    expected[3] = readFile(other);
    // The copy holds both changes: entry 2 from the earlier save in place, and entry 3 from this
    // run.
    expectCanonical(readFile(dir.file("out.drs")), expected);
}

TEST_F(ImportTest, TakesOnlyNumberedWavFilesAndNotesWhyItIgnoresTheRest)
{
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    Bytes wav = makeToneWav(8000, 1, 30);
    // Three of the six names are taken: the lowest and highest entry numbers, and 003.WAV, whose
    // extension is in capitals. 144 is one past the end, and 7.wav lacks its leading zeros.
    for (const char* name : {"000.wav", "143.wav", "003.WAV", "144.wav", "7.wav", "notes.txt"})
        writeFile(folder / name, wav);
    CliResult result = run({"import", archive, folder.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* line : {"zumel-cli: note: ignored 144.wav: outside 0 to 143\n",
                             "zumel-cli: note: ignored 7.wav: not named NNN.wav\n",
                             "zumel-cli: note: ignored notes.txt: not named NNN.wav\n"})
        EXPECT_NE(result.err.find(line), std::string::npos) << line << result.err;
    EXPECT_EQ(result.out.find("ignored"), std::string::npos) << "notes go to standard error: " << result.out;
    // This run imports the same files again, so the archive checked below is the same after one
    // import or two.
    EXPECT_EQ(run({"import", archive, folder.string(), "-q"}).err.find("note:"), std::string::npos);
    std::vector<Bytes> expected = entries;
    // Only the three entries that were named change; the others must keep their bytes.
    expected[0] = expected[3] = expected[143] = wav;
    expectCanonical(readFile(archive), expected);
}

// A file that names an entry and cannot be taken refuses the whole import, however it is run, and
// every such file is named in the one run, in words a person reads.
TEST_F(ImportTest, NamesEveryFileItCannotTakeAndWritesNothing)
{
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    // This file alone could be taken. It is here to show that one good file is not imported when
    // others are refused.
    writeFile(folder / "058.wav", makeToneWav(8000, 1, 30));
    writeFile(folder / "019.ogg", Bytes(40, 'x'));
    writeFile(folder / "020.flac", Bytes(40, 'x'));
    // The first of two files that are WAV but not plain PCM: this one holds floating point
    // samples.
    writeFile(folder / "021.wav", makeWav({.formatTag = 3, .bitsPerSample = 32, .samples = Bytes(8, 0)}));
    Bytes extensible = makeWav({.formatTag = 0xFFFE, .bitsPerSample = 24, .fmtLength = 40, .samples = Bytes(6, 0)});
    // In an extensible WAV file the real format is the start of a GUID, 24 bytes into the fmt
    // chunk's body. After 12 bytes of RIFF header and 8 of chunk header that is byte 44, and 1
    // there means PCM.
    extensible[12 + 8 + 24] = 1;
    writeFile(folder / "022.wav", extensible);
    // Neither -q nor --strict may hide or change the refusal, so the three runs expect the same
    // lines.
    for (const std::vector<std::string>& extra : {std::vector<std::string>(), {"-q"}, {"--strict"}}) {
        std::vector<std::string> args = {"import", archive, folder.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(testing::PrintToString(args));
        CliResult result = run(args);
        EXPECT_EQ(result.status, 1);
        // Four files are refused, two for not being WAV and two for their format, and the count in
        // the last line must agree. 058.wav is not among them.
        for (const std::string& line :
             {(folder / "019.ogg").string() + ": not a WAV file: --convert converts it\n",
              (folder / "020.flac").string() + ": not a WAV file: --convert converts it\n",
              (folder / "021.wav").string() + ": not a plain PCM WAV file (22050 Hz, 1 channel, 32-bit float (format 3))",
              (folder / "022.wav").string() + ": not a plain PCM WAV file (22050 Hz, 1 channel, 24-bit extensible PCM (format 65534))",
              std::string("zumel-cli: 4 problems")})
            EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(archive), canonical);
    }
}

TEST_F(CheckTest, NamesEachProblemOfTheDirectoryAndTheEntries)
{
    CliResult healthy = run({"check", archive});
    EXPECT_EQ(healthy.status, 0) << healthy.out;
    EXPECT_NE(healthy.out.find("all well"), std::string::npos);

    // Filled from the back, so the last index gets 0 and the first gets the highest number: the
    // data lie in the opposite order to the directory.
    std::vector<int> reversed(DRSEntryCount);
    std::iota(reversed.rbegin(), reversed.rend(), 0);
    std::vector<std::int32_t> ids(DRSEntryCount);
    std::iota(ids.begin(), ids.end(), DRSFirstId);
    // The other ids count up from DRSFirstId. With 5000 as the first, entry 9 should have 5009, as
    // the expected message says.
    ids[9] = 77;
    Bytes overlapping = canonical;
    TDRSEntry record = readRecord(overlapping, 1);
    // Entry 1 now begins four bytes before entry 0 ends, while the data themselves have not moved.
    record.Offset -= 4;
    writeRecord(overlapping, 1, record);
    std::vector<Bytes> badEntries = entries;
    badEntries[4] = makeWav({.formatTag = 3, .samples = Bytes(8, 0)});
    // The chunk's header still gives the full length, so cutting three bytes off the file leaves
    // the data three bytes short.
    badEntries[8].resize(badEntries[8].size() - 3); // the data chunk runs past the end
    // A complete RIFF header whose size field of 4 covers just the form name, so the form is the
    // only thing wrong with it.
    badEntries[12] = Bytes {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};

    // Each image carries the damage of one kind, and lines lists what check must report for it.
    struct Case {
        const char* name;
        Bytes image;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"gaps and trailing bytes", makeDrs(entries, {.gap = 5, .trailing = 11}),
         {"directory: a gap of 5 bytes before entry 001", "directory: 11 bytes after the last entry"}},
        {"reversed", makeDrs(entries, {.order = reversed}), {"directory: the entries' data are not in index order"}},
        {"ids", makeDrs(entries, {.ids = ids}), {"directory: entry 009 has id 77, not 5009"}},
        {"overlap", overlapping, {"directory: entry 001 overlaps entry 000"}},
        {"entries", makeDrs(badEntries),
         {"entry 004: not PCM (format tag 3)", "entry 008: the data chunk runs 3 bytes past the end",
          "entry 012: a RIFF file, but not of the WAVE form"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("check.drs", c.image);
        CliResult result = run({"check", path});
        // Problems found in an archive that can be read are the command's result: status 1, with
        // the lines on standard output.
        EXPECT_EQ(result.status, 1);
        for (const std::string& line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
    }

    // An archive that cannot be read is trouble (status 2, as diff's), said like every other command's.
    std::string refused = write("check.drs", Bytes(100, 0));
    // This archive is too short to be read, so there is nothing to report on: status 2, an empty
    // standard output and one line of error.
    CliResult result = run({"check", refused});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zumel-cli: cannot open " + refused + ": it is shorter than 1804 bytes\n");
}

TEST_F(RefusalTest, ErrorsSayWhatAndLeaveTheArchiveUntouched)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    std::string notRiff = write("text.wav", Bytes {'h', 'e', 'l', 'l', 'o'});
    std::string shortArchive = write("short.drs", Bytes(100, 0));
    // Status 1 stands for a command that was understood but could not be carried out, status 2 for
    // a command line that is wrong in itself. An expected text that ends in a line break also
    // fixes how the message ends; the others give only its beginning.
    const FailureCase cases[] = {
        {{"list", dir.file("missing.drs")}, 1, "zumel-cli: cannot open " + dir.file("missing.drs") + ": No such file or directory\n"},
        {{"list", dir.path().string()}, 1, "zumel-cli: cannot open " + dir.path().string() + ": Is a directory\n"},
        {{"list", shortArchive}, 1, "zumel-cli: cannot open " + shortArchive + ": it is shorter than 1804 bytes"},
        {{"import", archive, dir.file("nowhere")}, 1, "zumel-cli: cannot import " + dir.file("nowhere") + ": no such folder"},
        {{"replace", archive, "1", dir.file("missing.wav")}, 1,
         "zumel-cli: cannot read " + dir.file("missing.wav") + ": No such file or directory\n"},
        {{"replace", archive, "1", notRiff}, 1, "zumel-cli: " + notRiff + ": not a WAV file (it does not begin with RIFF)\n"},
        {{"frobnicate", archive}, 2,
         "zumel-cli: \"frobnicate\" is not a command; the commands are list, extract, replace, import, check, fix, convert"},
        {{}, 2, "zumel-cli: a command is needed; the commands are list, extract"},
        {{"replace", archive, "1", wav, "--rate", "8000"}, 2, "zumel-cli: replace: --rate needs --convert\n"},
        {{"import", archive, dir.path().string(), "--bits", "8"}, 2, "zumel-cli: import: --bits needs --convert\n"},
    };
    // This also compares the archive with the fixture's bytes after each case, which covers the
    // second half of the test's name.
    expectFailures(cases);
}

// Entry numbers are decimal everywhere, as extract writes them: 017 is entry 17, never octal.
TEST_F(EntryArgumentsTest, EntryNumbersAreDecimalWithLeadingZerosAndAnythingElseIsAUsageError)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    // Leading zeros are one rule, however many: 9 of them as well as 13.
    for (auto [typed, index] : {std::pair {"017", 17}, std::pair {"010", 10}, std::pair {"08", 8}, std::pair {"0", 0},
                                std::pair {"143", 143}, std::pair {"000000000017", 17}, std::pair {"0000000000000143", 143},
                                std::pair {"0000000000000", 0}}) {
        SCOPED_TRACE(typed);
        // Each run writes a copy, so the archive stays as it was and every case begins from the
        // same entries.
        const std::string out = dir.file("out.drs");
        CliResult result = run({"replace", archive, typed, wav, "-o", out});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<Bytes> expected = entries;
        expected[static_cast<std::size_t>(index)] = readFile(wav);
        expectCanonical(readFile(out), expected);
        // The next case uses the same name and must find it free.
        fs::remove(out);
    }
    std::vector<FailureCase> cases;
    // Among these, 0000000000144 is out of range only once its zeros are dropped, and
    // 99999999999999 does not fit in 32 bits and must not wrap round to a valid entry. -1 must be
    // reported as a bad number and not as an unknown option.
    for (const char* typed : {"0x3", "3.0", "+3", " 3", "144", "-1", "1e2", "", "0000000000144", "99999999999999"})
        cases.push_back({{"replace", archive, typed, wav}, 2,
                         std::string("zumel-cli: replace: \"") + typed + "\" is not an entry number from 0 to 143\n"});
    expectFailures(cases);
}

TEST_F(EntryArgumentsTest, OnlyTakesListsAndOpenRangesAndQuotesWhatItCannotRead)
{
    // The typed list, the files it must produce, and the count as the program words it.
    struct Case {
        const char* typed;
        std::vector<std::string> names;
        const char* said;
    };
    // A range open at one end runs to the last entry or from the first: 141- is 141 to 143, and -2
    // is 0 to 2, three entries each. A single entry must be counted in the singular.
    const Case cases[] = {
        {"3,17,40-42", {"003.wav", "017.wav", "040.wav", "041.wav", "042.wav"}, "5 entries"},
        {"141-", {"141.wav", "142.wav", "143.wav"}, "3 entries"},
        {"-2", {"000.wav", "001.wav", "002.wav"}, "3 entries"},
        {"007", {"007.wav"}, "1 entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path out = dir.path() / "some";
        // Written as one word with =, so that -2 cannot be mistaken for an option.
        CliResult result = run({"extract", archive, out.string(), std::string("--only=") + c.typed});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(namesIn(out), c.names);
        EXPECT_EQ(result.out, std::string("extracted ") + c.said + " to " + out.string() + "\n");
        // Files left from one case would show up in the next one's list of names.
        fs::remove_all(out);
    }
    // Each message quotes the part at fault: 150 out of 3,150, but the whole list where an item is
    // empty. A comma at the end counts as an empty item, and a dash with no number on either side
    // is no range.
    const FailureCase refused[] = {
        {{"extract", archive, dir.file("x"), "--only", ""}, 2, "zumel-cli: extract: --only needs its LIST\n"},
        {{"extract", archive, dir.file("x"), "--only", "3,150"}, 2,
         "zumel-cli: extract: --only takes entry numbers from 0 to 143 and ranges of them, not \"150\"\n"},
        {{"extract", archive, dir.file("x"), "--only", "1,,2"}, 2,
         "zumel-cli: extract: --only has an empty item in \"1,,2\": the entries go between commas\n"},
        {{"extract", archive, dir.file("x"), "--only", "1,2,"}, 2, "an empty item in \"1,2,\""},
        {{"extract", archive, dir.file("x"), "--only", "9-3"}, 2,
         "zumel-cli: extract: --only takes ranges that run upwards, not \"9-3\"\n"},
        {{"extract", archive, dir.file("x"), "--only=-"}, 2, "and ranges of them, not \"-\"\n"},
    };
    expectFailures(refused);
    // The lists are refused before the output folder is made.
    EXPECT_FALSE(fs::exists(dir.file("x")));
}

TEST_F(SaveTest, AFullDiskFailsTheSaveAndLeavesTheArchiveAsItWas)
{
    std::string wav = write("big.wav", makeToneWav(44100, 2, 20000));
    // The child may write no file longer than the archive is now. The tone is meant to make the
    // new archive longer than that, so the save fails partway as it would on a full disk.
    CliResult result = run({"replace", archive, "0", wav}, [size = canonical.size()] {
        // By default this signal ends the process. Ignored, which lasts through exec, it leaves
        // the write to fail with the error File too large.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.status, 1);
    // The line break at the start requires an earlier line: the warning that a 44100 Hz stereo
    // file replaces the 8000 Hz mono entry 0.
    EXPECT_TRUE(result.err.ends_with("\nzumel-cli: cannot save " + archive + ": File too large (nothing changed)\n"))
        << result.err;
    EXPECT_EQ(readFile(archive), canonical);
    // No half-written file may stay beside the archive.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> {"big.wav", "sounds.drs"}));
}

// A save the system refuses says why, in the system's words, and changes nothing.
TEST_F(SaveTest, ASaveIntoAFolderThisUserMayNotWriteSaysWhy)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    // Everyone may read and enter this folder, but nobody may write to it. Root would pass that
    // check, hence the change of user in the child.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // The other user must be able to enter the test's own folder to reach the archive and the new
    // file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string target = (locked / "x.drs").string();
    // asOrdinaryUser is called before run begins, so the path it puts in program is the one that
    // gets started.
    CliResult result = run({"replace", archive, "2", wav, "-o", target}, asOrdinaryUser());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zumel-cli: cannot save " + target + ": Permission denied (nothing changed)\n");
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(SaveTest, AnArchiveMarkedReadOnlyIsNotReplacedEvenByRoot)
{
    // Root may write to a file whatever its mode, so the refusal must come from the program's own
    // look at the mode. That can be tested only as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "an ordinary user cannot even open it for editing";
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    CliResult result = run({"replace", archive, "2", wav});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zumel-cli: cannot save " + archive + ": Permission denied (nothing changed)\n");
    // The mode allows reading, so the test can still compare the bytes.
    EXPECT_EQ(readFile(archive), canonical);
}

// A dry run says, line for line and in the conditional, what the real run then does, and touches
// nothing: no file is written or made.
TEST_F(SaveTest, ADryRunSaysWhatTheRealRunThenDoesAndWritesNothing)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    writeFile(folder / "004.wav", makeToneWav(8000, 2, 20));
    // Taken after all files of the set-up are written, so any file the dry run leaves behind makes
    // the lists differ.
    const std::vector<std::string> names = namesIn(dir.path());

    // The part both runs share; only the words around it change, from would replace to replaced
    // and from would save to saved.
    const std::string replaced = "002: 22050 Hz, 1 channel, 16-bit PCM, " + std::to_string(entries[2].size()) +
                                 " bytes -> 22050 Hz, 1 channel, 16-bit PCM, " + std::to_string(readFile(wav).size()) +
                                 " bytes (" + wav + ")\n";
    // Entries lie back to back, so the new size is the old one less the replaced entry plus the
    // new file: 1000 bytes with an entry of 200 replaced by 50 become 850.
    const std::string saved = archive + ": 1 entry replaced, " + std::to_string(canonical.size()) + " -> " +
                              std::to_string(canonical.size() - entries[2].size() + readFile(wav).size()) + " bytes";
    CliResult dry = run({"replace", archive, "2", wav, "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "would replace " + replaced + "would save " + saved + "; nothing written (--dry-run)\n");
    EXPECT_EQ(readFile(archive), canonical);
    EXPECT_EQ(namesIn(dir.path()), names);
    // The same command without --dry-run must now do what was announced.
    CliResult real = run({"replace", archive, "2", wav});
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.out, "replaced " + replaced + "saved " + saved + "\n");

    // The new file is stereo and the entry mono. Conversion takes rate and channels from the
    // entry, while --bits overrides its 16 bits with 8.
    CliResult import = run({"import", archive, folder.string(), "--dry-run", "--convert", "--bits", "8"});
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_NE(import.out.find("would replace 004: 8000 Hz, 1 channel, 16-bit PCM, " + std::to_string(entries[4].size()) +
                              " bytes -> 8000 Hz, 1 channel, 8-bit PCM, "),
              std::string::npos) << import.out;
    EXPECT_NE(import.out.find("(converted from " + (folder / "004.wav").string() + ")"), std::string::npos);

    // A copy only reads its source: its dry run, too, works beside an editor.
    const Bytes current = readFile(archive);
    // The editor object keeps the archive open until the test ends, so the run below meets its
    // lock.
    TDRSObject editor;
    editor.Open(archive);
    EXPECT_EQ(run({"replace", archive, "3", wav, "-o", dir.file("copy.drs"), "--dry-run"}).status, 0);
    EXPECT_EQ(readFile(archive), current);
    EXPECT_FALSE(fs::exists(dir.file("copy.drs")));
}

TEST_F(SaveTest, BackupKeepsTheArchiveASaveInPlaceReplaces)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    const std::string backup = archive + ".bak";
    writeFile(backup, Bytes(4, 4)); // an older backup, replaced
    CliResult replaced = run({"replace", archive, "2", wav, "--backup"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    // The backup holds the archive from before this save, and the older file of that name is gone.
    EXPECT_EQ(readFile(backup), canonical);
    const Bytes first = readFile(archive);
    // Were the two equal, the next comparison could not tell a new backup from the old one.
    EXPECT_NE(first, canonical);

    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    writeFile(folder / "003.wav", makeToneWav(44100, 2, 10));
    ASSERT_EQ(run({"import", archive, folder.string(), "--backup"}).status, 0);
    // Only one step back is kept: after the second save the backup is the result of the first, no
    // longer the original.
    EXPECT_EQ(readFile(backup), first);

    // With -o to another file nothing is replaced, so there is nothing to back up, and the two
    // options together are a usage error.
    CliResult copy = run({"replace", archive, "2", wav, "--backup", "-o", dir.file("copy.drs")});
    EXPECT_EQ(copy.status, 2);
    EXPECT_EQ(copy.err, "zumel-cli: replace: --backup keeps the archive that a save in place replaces: it goes without -o\n");
    EXPECT_FALSE(fs::exists(dir.file("copy.drs")));
}

// The archive is a link to a file on another file system: its backup, beside the link, can be no
// hard link of the file, and the kernel copies nothing between the two; it is read and written.
TEST_F(SaveTest, ABackupIsMadeAcrossFileSystems)
{
    // Two paths lie on the same file system when their device numbers are equal; then the case
    // cannot be set up and the test is skipped.
    struct stat here {}, there {};
    // mkdtemp writes the chosen name over the X's, so this must be an array that can be changed.
    // It is called last in the condition, so no folder is made when the test is skipped for
    // another reason.
    char pattern[] = "/dev/shm/zumel-test-XXXXXX";
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        !::mkdtemp(pattern))
        GTEST_SKIP() << "no second file system at /dev/shm";
    const fs::path elsewhere = pattern;
    writeFile(elsewhere / "sounds.drs", canonical);
    // The link takes the archive's name, so the command below is given the same path as in the
    // other tests.
    fs::remove(archive);
    fs::create_symlink(elsewhere / "sounds.drs", archive);
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));

    CliResult result = run({"replace", archive, "2", wav, "--backup"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The backup stands beside the link, in the test's folder, not beside the file the link leads
    // to.
    EXPECT_EQ(readFile(archive + ".bak"), canonical);
    EXPECT_TRUE(fs::is_symlink(archive)) << "the link stays; the file it names is replaced";
    std::vector<Bytes> expected = entries;
    expected[2] = readFile(wav);
    expectCanonical(readFile(elsewhere / "sounds.drs"), expected);
    // This folder lies outside the test's own, so it has to be removed here.
    fs::remove_all(elsewhere);
}

TEST_F(SaveTest, WritersRespectTheEditorsLockAndReadersWorkBesideIt)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    fs::create_directory(dir.path() / "new");
    writeFile(dir.path() / "new" / "002.wav", readFile(wav));
    // Opened in the test's own process and kept to its end, it stands for an editor while the
    // commands run in theirs.
    TDRSObject editor;
    editor.Open(archive);
    // Both commands that write are refused before they change anything, with status 1, as the
    // command line itself is right.
    for (const auto& args : {std::vector<std::string> {"replace", archive, "2", wav},
                             std::vector<std::string> {"import", archive, dir.file("new")}}) {
        CliResult refused = run(args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("cannot open " + archive + ": another editor has it open"), std::string::npos) << refused.err;
    }
    // These three only read the archive, so the lock must not stop them.
    EXPECT_EQ(run({"list", archive}).status, 0);
    EXPECT_EQ(run({"check", archive}).status, 0);
    EXPECT_EQ(run({"extract", archive, dir.file("out"), "--only", "1"}).status, 0);
    EXPECT_EQ(readFile(dir.path() / "out" / "001.wav"), entries[1]);
    EXPECT_EQ(readFile(archive), canonical);
}

// An output that is the archive itself, by its name or a link's, is a save in place: it takes the
// editor's lock and keeps a backup as one. A command whose output is no archive never writes over
// what it reads.
TEST_F(SaveTest, AnOutputThatIsAnInputIsSavedInPlaceOrRefused)
{
    const std::string wav = write("new.wav", makeToneWav(22050, 1, 10));
    const std::string link = dir.file("link.drs");
    fs::create_symlink(archive, link);
    {
        // The inner block ends the editor's life, and with it the lock, before the save below
        // needs the archive.
        TDRSObject editor;
        editor.Open(archive);
        // The plain name and the link lead to the same file, so both must meet the lock although
        // they are given as an output.
        for (const std::string& output : {archive, link}) {
            CliResult refused = run({"replace", archive, "2", wav, "-o", output});
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.err.find("another editor has it open"), std::string::npos) << refused.err;
        }
    }
    // --backup is accepted together with -o here because the output is the archive itself; with a
    // different file the pair is refused.
    CliResult saved = run({"replace", archive, "2", wav, "-o", link, "--backup"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    // The backup is named after the archive, not after the link given as the output.
    EXPECT_EQ(readFile(archive + ".bak"), canonical);
    EXPECT_TRUE(fs::is_symlink(link));
    const Bytes replaced = readFile(archive);

    const std::string hardLink = dir.file("hard.drs");
    // A hard link is a second name for the same file, which resolving paths does not reveal; it
    // takes a comparison of the files themselves.
    fs::create_hard_link(archive, hardLink);
    // --force lets a command overwrite an existing output, but not one of its inputs. The message
    // names the input and, where the output was typed under another name, adds that name in
    // brackets. The last case shows that a file named by --like counts as an input too.
    const FailureCase cases[] = {
        {{"report", archive, "-o", archive, "--force"}, 2,
         "zumel-cli: report: -o OUT is " + archive + ", which the command reads: write to another file\n"},
        {{"report", archive, "--against", link, "-o", hardLink, "--force"}, 2,
         "zumel-cli: report: -o OUT is " + archive + " (" + hardLink + "), which the command reads"},
        {{"convert", wav, wav, "--force"}, 2, "zumel-cli: convert: OUT is " + wav + ", which the command reads"},
        {{"convert", wav, link, "--like", archive + ":2", "--force"}, 2,
         "zumel-cli: convert: OUT is " + archive + " (" + link + "), which the command reads"},
    };
    // expectFailures is not used because it compares the archive with canonical, and the save
    // above has already replaced that content.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliResult result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(readFile(archive), replaced);
    // The tone is built again from the same arguments, which give the same bytes, so this shows
    // that convert left its input alone.
    EXPECT_EQ(readFile(wav), makeToneWav(22050, 1, 10));
}

} // namespace
