// zumel-cli diff on archives from the fixture builders, and the patch folder it writes.

#include "tests/cli/CliFixture.h"

#include <nlohmann/json.hpp>

#include <regex>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Runs diff on the fixture's archive and a second file, and checks its exit status: 0 for no
// difference, 1 for a difference, 2 for trouble. The fixture's archive on disk, its bytes in
// canonical and its sounds in entries are the old side throughout. DiffTest varies two of those
// sounds for the text and JSON output. PatchTest builds on the same two changes, has diff write a
// patch folder and gives that folder to import, first untouched and then damaged in one way after
// another.
class DiffTest : public CliFixture {
protected:
    // The sample archive with entries 3 and 17 in other sounds, of other sizes and formats.
    std::vector<Bytes> changedEntries()
    {
        // Works on a copy, since entries must go on describing the old archive that the results
        // are compared with.
        std::vector<Bytes> changed = entries;
        // 333 frames at 8000 Hz last 41.625 ms, which the text output shows as 0.042 s and the
        // JSON as 42 ms.
        changed[3] = makeToneWav(8000, 2, 333);
        changed[17] = makeToneWav(44100, 1, 40);
        return changed;
    }
};

TEST_F(DiffTest, SaysWhichEntriesAndWhichPartsOfTheHeaderDiffer)
{
    std::vector<std::int32_t> ids(DRSEntryCount);
    std::iota(ids.begin(), ids.end(), DRSFirstId);
    ids[9] = 77;
    Bytes otherPreamble = canonical;
    otherPreamble[5] ^= 0xFF;
    struct Case {
        const char* name;
        Bytes second;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the same", canonical, 0, {"144 entries identical, 0 different\n"}},
        {"two entries", makeDrs(changedEntries()), 1,
         {"003: " + std::to_string(entries[3].size()) + " bytes, 44100 Hz, 2 channels, 16-bit PCM, 0.000 s -> " +
              std::to_string(changedEntries()[3].size()) + " bytes, 8000 Hz, 2 channels, 16-bit PCM, 0.042 s\n",
          "017: ", "142 entries identical, 2 different\n"}},
        {"ids", makeDrs(entries, {.ids = ids}), 1, {"header: entry 009 has id 5009, then 77\n", "144 entries identical"}},
        {"preamble", otherPreamble, 1, {"header: the preambles differ\n"}},
        {"gaps", makeDrs(entries, {.gap = 2}), 1, {"header: new: a gap of 2 bytes before entry 001\n", "144 entries identical"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string second = write("second.drs", c.second);
        CliResult result = run({"diff", archive, second});
        EXPECT_EQ(result.status, c.status) << result.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }

    const FailureCase trouble[] = {
        {{"diff", archive, dir.file("missing.drs")}, 2, "zumel-cli: cannot open " + dir.file("missing.drs") + ": No such file or directory\n"},
        {{"diff", archive}, 2, "zumel-cli: diff: NEW is missing: diff takes OLD NEW\n"},
    };
    expectFailures(trouble);
}

TEST_F(DiffTest, JsonDescribesBothArchivesAndEachDifferingEntryAsListDoes)
{
    const std::vector<Bytes> changed = changedEntries();
    const std::string second = write("second.drs", makeDrs(changed));
    CliResult result = run({"diff", archive, second, "--json"});
    // Stops here on another status, because parse throws on output that is not JSON and would hide
    // the message in err.
    ASSERT_EQ(result.status, 1) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["command"], "diff");
    EXPECT_EQ(document["old"]["path"], archive);
    EXPECT_EQ(document["new"]["size"], readFile(second).size());
    // 144 entries less the two that changedEntries replaces.
    EXPECT_EQ(document["identical"], 142);
    EXPECT_TRUE(document["header"].empty());
    // No --extract was given, so there is no patch folder to name.
    EXPECT_TRUE(document["patch"].is_null());
    // The size must hold before element 0 is read below.
    ASSERT_EQ(document["different"].size(), 2u);
    // Differing entries come in the order of their numbers, so 3 stands before 17.
    const nlohmann::json& first = document["different"][0];
    EXPECT_EQ(first["index"], 3);
    EXPECT_EQ(first["old"]["size"], entries[3].size());
    EXPECT_EQ(first["new"]["size"], changed[3].size());
    EXPECT_EQ(first["new"]["sample_rate"], 8000);
    EXPECT_EQ(first["new"]["channels"], 2);
    EXPECT_EQ(first["new"]["duration_ms"], 42) << "333 frames at 8000 Hz are 41.6 ms: the nearest millisecond";
    EXPECT_NE(first["old"]["sha256"], first["new"]["sha256"]);
}

// Makes patch folders for the import tests. Both helpers start from the fixture's entries, so a
// patch made here always has the fixture's archive as its old side.
class PatchTest : public DiffTest {
protected:
    // Entries 3 and 17 in other sounds, and three that only a patch can carry: floats taken as
    // they are, bytes that are no RIFF file, and an empty entry.
    std::vector<Bytes> patchedEntries()
    {
        std::vector<Bytes> changed = changedEntries();
        // Format tag 3 is IEEE float: the 64 bytes are 16 samples of 32 bits.
        changed[40] = makeWav({.formatTag = 3, .bitsPerSample = 32, .samples = Bytes(64, 0x3f)});
        // Eight bytes without a RIFF header, which import later reports as "no format, 8 bytes".
        changed[41] = Bytes {'n', 'o', 't', ' ', 'R', 'I', 'F', 'F'};
        changed[42] = Bytes {};
        return changed;
    }
    // diff ARCHIVE NEW --extract patch/, with NEW made of `changed`: the patch folder.
    fs::path makePatch(const std::vector<Bytes>& changed)
    {
        const fs::path patch = dir.path() / "patch";
        // The folder has the same name at each call, so files edited or removed since the last one
        // must go first. Nothing happens when there is no folder yet.
        fs::remove_all(patch);
        CliResult diff = run({"diff", archive, write("new.drs", makeDrs(changed)), "--extract", patch.string()});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a path.
        EXPECT_EQ(diff.status, 1) << diff.err;
        return patch;
    }
};

// The patch round trip: diff OLD NEW --extract DIR, then import OLD DIR -o C, gives C with NEW's
// entries, whatever they hold; byte for byte NEW itself when NEW is canonical.
TEST_F(PatchTest, APatchFolderImportedIntoTheOldArchiveGivesTheNewOne)
{
    const std::vector<Bytes> changed = patchedEntries();
    struct Case {
        const char* name;
        Bytes second;
    };
    const Case cases[] = {{"canonical", makeDrs(changed)}, {"with gaps", makeDrs(changed, {.gap = 3, .trailing = 5})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string second = write("second.drs", c.second);
        const fs::path patch = dir.path() / "patch";
        fs::remove_all(patch);
        CliResult diff = run({"diff", archive, second, "--extract", patch.string()});
        ASSERT_EQ(diff.status, 1) << diff.err;
        EXPECT_EQ(namesIn(patch), (std::vector<std::string> {"003.wav", "017.wav", "040.wav", "041.wav", "042.wav",
                                                              "manifest.json"}));
        const nlohmann::json manifest = nlohmann::json::parse(readFile(patch / "manifest.json"));
        EXPECT_EQ(manifest["manifest"], "patch");
        EXPECT_EQ(manifest["old"]["sha256"], sha256Of(canonical));
        EXPECT_EQ(manifest["entries"][4]["new_sha256"], sha256Of(Bytes {}));

        const std::string result = dir.file("result.drs");
        CliResult import = run({"import", archive, patch.string(), "-o", result});
        ASSERT_EQ(import.status, 0) << import.err;
        EXPECT_EQ(import.err, "") << "a patch applied to its own archive warns of nothing";
        for (const std::string& line : {"-> no format, 8 bytes (" + (patch / "041.wav").string() + ", from the patch)\n",
                                        "-> no format, 0 bytes (" + (patch / "042.wav").string() + ", from the patch)\n"})
            EXPECT_NE(import.out.find(line), std::string::npos) << import.out;
        expectCanonical(readFile(result), changed);
        // Only the canonical archive is what the patch was made from, byte for byte, and says so.
        const bool whole = std::string(c.name) == "canonical";
        EXPECT_EQ(readFile(result) == c.second, whole);
        EXPECT_EQ(import.out.find("; it is the archive the patch was made from (SHA-256 " +
                                  sha256Of(c.second).substr(0, 12) + "...)\n") != std::string::npos,
                  whole)
            << import.out;
        const nlohmann::json document =
            nlohmann::json::parse(run({"import", archive, patch.string(), "--json", "--dry-run"}).out);
        EXPECT_EQ(document["patch"]["result_is_new"], whole);
        EXPECT_EQ(document["patch"]["name"], "patch") << "a folder's patch is known by the folder's name";
        EXPECT_EQ(document["patch"]["result_sha256"], sha256Of(readFile(result)));
        EXPECT_EQ(readFile(archive), canonical);
    }
}

// A patch applied to the archive it leads to has nothing to do and writes nothing; applied to an
// archive that has some of its entries already, it leaves those as they are and says so.
TEST_F(PatchTest, APatchAppliedAlreadyWritesNothing)
{
    const std::vector<Bytes> changed = patchedEntries();
    const fs::path patch = makePatch(changed);
    const std::string patched = write("patched.drs", makeDrs(changed));
    const auto before = fs::last_write_time(patched);
    CliResult again = run({"import", patched, patch.string(), "--strict"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "already applied: nothing to do (" + patched + " holds every entry of the patch)\n");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(fs::last_write_time(patched), before) << "nothing written";
    const nlohmann::json document = nlohmann::json::parse(run({"import", patched, patch.string(), "--json"}).out);
    EXPECT_EQ(document["output"]["written"], false);
    EXPECT_EQ(document["patch"]["already_applied"], nlohmann::json::array({3, 17, 40, 41, 42}));
    EXPECT_TRUE(document["replaced"].empty());

    std::vector<Bytes> half = entries;
    half[3] = changed[3];
    const std::string halfway = write("halfway.drs", makeDrs(half));
    CliResult rest = run({"import", halfway, patch.string(), "--strict", "-o", dir.file("result.drs")});
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_NE(rest.out.find("entry 003 holds the patch's entry already\n"), std::string::npos) << rest.out;
    EXPECT_NE(rest.out.find("4 entries replaced"), std::string::npos) << rest.out;
    expectCanonical(readFile(dir.file("result.drs")), changed);
}

// A patch knows what it was made from: a file changed since goes through the ordinary checks;
// an archive whose entry is not the one the patch replaces, or a file gone from the patch, is a
// warning that --strict turns into a refusal.
TEST_F(PatchTest, APatchSaysWhenItMeetsAChangedFileOrAnotherArchive)
{
    const fs::path patch = makePatch(patchedEntries());
    const std::string result = dir.file("result.drs");

    // A file that is not the one the manifest names: the folder is not the patch it says it is.
    const std::string notNamed = (patch / "041.wav").string() + " is not the file the patch's manifest names: the "
                                                                "folder is not the patch it says it is\n";
    writeFile(patch / "041.wav", Bytes {'e', 'd', 'i', 't', 'e', 'd'});
    CliResult changedFile = run({"import", archive, patch.string(), "-o", result});
    EXPECT_EQ(changedFile.status, 1);
    EXPECT_EQ(changedFile.err, "zumel-cli: warning: " + notNamed + "zumel-cli: " + (patch / "041.wav").string() +
                                   ": not a WAV file (it does not begin with RIFF)\n");
    EXPECT_FALSE(fs::exists(result));
    writeFile(patch / "041.wav", makeToneWav(22050, 1, 9));
    CliResult changedSound = run({"import", archive, patch.string(), "-o", result});
    EXPECT_EQ(changedSound.status, 0) << changedSound.err;
    EXPECT_EQ(changedSound.err.find("zumel-cli: warning: " + notNamed), 0u) << changedSound.err;
    fs::remove(result);
    CliResult refusedSound = run({"import", archive, patch.string(), "-o", result, "--strict"});
    EXPECT_EQ(refusedSound.status, 1);
    EXPECT_EQ(refusedSound.err.find("zumel-cli: " + notNamed), 0u) << refusedSound.err;
    EXPECT_FALSE(fs::exists(result));

    const fs::path fresh = makePatch(patchedEntries());
    std::vector<Bytes> other = entries;
    other[17] = makeToneWav(11025, 1, 7);
    const std::string otherArchive = write("other.drs", makeDrs(other));
    const std::string another = "entry 017 is not the entry the patch was made against (in the archive of SHA-256 " +
                                sha256Of(readFile(archive)).substr(0, 12) + "...): patch made against another archive\n";
    CliResult warned = run({"import", otherArchive, fresh.string(), "-o", result});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.err, "zumel-cli: warning: " + another);
    expectCanonical(readFile(result), patchedEntries());
    fs::remove(result);
    CliResult strict = run({"import", otherArchive, fresh.string(), "-o", result, "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "zumel-cli: " + another + "zumel-cli: 1 warning refused (--strict): nothing written\n");
    EXPECT_FALSE(fs::exists(result));

    fs::remove(fresh / "017.wav");
    CliResult missing = run({"import", archive, fresh.string(), "-o", result});
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.err, "zumel-cli: warning: the patch's 017.wav is missing: entry 017 stays as it is\n");
}

// A patch as one zip file: diff --extract FILE.zip writes what the folder would hold, named and
// described as asked, the same bytes each time, and replaced only with --force; import takes it as
// it takes the folder, and its lines name the zip's files.
TEST_F(PatchTest, APatchAsOneZipFileTravelsAndAppliesAsTheFolder)
{
    const std::string newer = write("new.drs", makeDrs(patchedEntries()));
    const std::string zip = dir.file("voices.zip");
    CliResult diff = run({"diff", archive, newer, "--extract", zip, "--name", "voices", "--description", "louder doors"});
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_NE(diff.out.find("written to " + zip), std::string::npos) << diff.out;
    const Bytes first = readFile(zip);
    CliResult again = run({"diff", archive, newer, "--extract", zip});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, "zumel-cli: " + zip + ": already exists (--force replaces it)\n");
    ASSERT_EQ(run({"diff", archive, newer, "--extract", zip, "--force", "--name", "voices", "--description",
                   "louder doors"}).status, 1);
    EXPECT_EQ(readFile(zip), first) << "the same patch, the same bytes";

    const fs::path unpacked = dir.path() / "unpacked";
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && python3 -c 'import zipfile; zipfile.ZipFile(\"voices.zip\")"
                           ".extractall(\"unpacked\")'").c_str()),
              0);
    EXPECT_EQ(namesIn(unpacked), (std::vector<std::string> {"003.wav", "017.wav", "040.wav", "041.wav", "042.wav",
                                                            "manifest.json"}));
    const nlohmann::json manifest = nlohmann::json::parse(readFile(unpacked / "manifest.json"));
    EXPECT_EQ(manifest["name"], "voices");
    EXPECT_EQ(manifest["description"], "louder doors");

    const std::string result = dir.file("result.drs");
    CliResult import = run({"import", archive, zip, "-o", result});
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_NE(import.out.find("(" + zip + ":041.wav, from the patch)\n"), std::string::npos) << import.out;
    expectCanonical(readFile(result), patchedEntries());
    CliResult twice = run({"import", result, zip});
    EXPECT_EQ(twice.out, "already applied: nothing to do (" + result + " holds every entry of the patch)\n");

    // A patch is known by its manifest's name, or else by its file's name without .zip.
    const nlohmann::json named = nlohmann::json::parse(run({"import", archive, zip, "--json", "--dry-run"}).out);
    EXPECT_EQ(named["patch"]["name"], "voices");
    EXPECT_EQ(named["patch"]["description"], "louder doors");
    const std::string unnamed = dir.file("Door Sounds.ZIP");
    ASSERT_EQ(run({"diff", archive, newer, "--extract", unnamed}).status, 1);
    const nlohmann::json byFile = nlohmann::json::parse(run({"import", archive, unnamed, "--json", "--dry-run"}).out);
    EXPECT_EQ(byFile["patch"]["name"], "Door Sounds");
    EXPECT_EQ(byFile["patch"]["description"], nullptr);
}

// A patch onto an archive that holds none of the entries it was made against is another game's:
// one line says so before anything else and nothing is written, unless --force, when it is a
// warning and the patch applies.
TEST_F(PatchTest, APatchOntoAnotherGamesArchiveIsRefusedUnlessForced)
{
    const fs::path patch = makePatch(patchedEntries());
    std::vector<Bytes> otherGame;
    for (int i = 0; i < DRSEntryCount; ++i)
        otherGame.push_back(makeToneWav(11025, 1, 50 + i));
    const std::string other = write("other-game.drs", makeDrs(otherGame));
    const Bytes before = readFile(other);
    const std::string line = other + ": none of the 5 entries of the patch is the one it was made against (in the "
                             "archive of SHA-256 " + sha256Of(readFile(archive)).substr(0, 12) +
                             "...): another game or another version?";

    CliResult refused = run({"import", other, patch.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zumel-cli: " + line + " (--force applies it)\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(readFile(other), before);

    CliResult forced = run({"import", other, patch.string(), "--force", "-o", dir.file("forced.drs")});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err.find("zumel-cli: warning: " + line + "\n"), 0u) << forced.err;
    expectCanonical(readFile(dir.file("forced.drs")), [&] {
        std::vector<Bytes> applied = otherGame;
        for (int index : {3, 17, 40, 41, 42})
            applied[std::size_t(index)] = patchedEntries()[std::size_t(index)];
        return applied;
    }());

    // One entry as the patch was made against, or as the patch makes it, is enough to apply.
    otherGame[40] = patchedEntries()[40];
    CliResult partly = run({"import", write("partly.drs", makeDrs(otherGame)), patch.string(), "-o", dir.file("partly-out.drs")});
    EXPECT_EQ(partly.status, 0) << partly.err;
    EXPECT_EQ(partly.err.find("another game"), std::string::npos) << partly.err;
}

// A manifest that is none, or names an entry by anything but a whole number from 0 to 143, refuses
// the import.
TEST_F(PatchTest, AManifestThatIsNoPatchsRefusesTheImport)
{
    const fs::path fresh = makePatch(patchedEntries());
    const std::string good = readText(fresh / "manifest.json");
    auto withIndex = [&good](const std::string& index) {
        return std::regex_replace(good, std::regex("\"index\": 3,"), "\"index\": " + index + ",");
    };
    const std::pair<std::string, std::string> manifests[] = {
        {"{", "it is not JSON"},
        {"[1, 2]", "it has no \"schema\""},
        {std::regex_replace(good, std::regex("\"schema\": 1"), "\"schema\": 2"), "its \"schema\" is 2, not 1"},
        {withIndex("4294967299"), "the entry number 4294967299 is not a whole number from 0 to 143"},
        {withIndex("3.7"), "the entry number 3.7 is not a whole number from 0 to 143"},
        {withIndex("\"3\""), "the entry number \"3\" is not a whole number from 0 to 143"},
        {withIndex("-1"), "the entry number -1 is not a whole number from 0 to 143"},
        {withIndex("17"), "entry 017 is listed twice"},
        {std::regex_replace(good, std::regex("\"old_sha256\": \"[0-9a-f]+\""), "\"old_sha256\": 5"),
         "\"entries[].old_sha256\" is not text"},
    };
    for (const auto& [manifest, why] : manifests) {
        SCOPED_TRACE(manifest);
        writeFile(fresh / "manifest.json", Bytes(manifest.begin(), manifest.end()));
        CliResult broken = run({"import", archive, fresh.string(), "-o", dir.file("broken.drs")});
        EXPECT_EQ(broken.status, 1);
        EXPECT_EQ(broken.err, "zumel-cli: cannot import " + fresh.string() + ": " + (fresh / "manifest.json").string() +
                                  " is not a patch manifest: " + why + "\n");
        EXPECT_FALSE(fs::exists(dir.file("broken.drs")));
    }
}

} // namespace
