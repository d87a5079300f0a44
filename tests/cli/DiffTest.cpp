// zumel-cli diff on archives from the fixture builders, and the patch folder it writes.

#include "tests/cli/CliFixture.h"

#include <nlohmann/json.hpp>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class DiffTest : public CliFixture {
protected:
    // The sample archive with entries 3 and 17 in other sounds, of other sizes and formats.
    std::vector<Bytes> changedEntries()
    {
        std::vector<Bytes> changed = entries;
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
         {"003: " + std::to_string(entries[3].size()) + " bytes, 44100 Hz, 2 channels, 16 bits, PCM, 0.000 s -> " +
              std::to_string(changedEntries()[3].size()) + " bytes, 8000 Hz, 2 channels, 16 bits, PCM, 0.042 s\n",
          "017: ", "142 entries identical, 2 different\n"}},
        {"ids", makeDrs(entries, {.ids = ids}), 1, {"header: entry 9 has id 5009, then 77\n", "144 entries identical"}},
        {"preamble", otherPreamble, 1, {"header: the preambles differ\n"}},
        {"gaps", makeDrs(entries, {.gap = 2}), 1, {"header: second: a gap of 2 bytes before entry 1\n", "144 entries identical"}},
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
        {{"diff", archive, dir.file("missing.drs")}, 2, "zumel-cli: No such file: " + dir.file("missing.drs") + "\n"},
        {{"diff", archive}, 2, "B is required"},
    };
    expectFailures(trouble);
}

TEST_F(DiffTest, JsonListsEachDifferingEntryOnBothSides)
{
    const std::vector<Bytes> changed = changedEntries();
    const std::string second = write("second.drs", makeDrs(changed));
    CliResult result = run({"diff", archive, second, "--json"});
    ASSERT_EQ(result.status, 1) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["identical"], 142);
    EXPECT_TRUE(document["header"].empty());
    ASSERT_EQ(document["different"].size(), 2u);
    const nlohmann::json& first = document["different"][0];
    EXPECT_EQ(first["index"], 3);
    EXPECT_EQ(first["old"]["size"], entries[3].size());
    EXPECT_EQ(first["new"]["size"], changed[3].size());
    EXPECT_EQ(first["new"]["format"], "8000 Hz, 2 channels, 16 bits, PCM");
    EXPECT_EQ(first["new"]["duration_ms"], 41);
    EXPECT_NE(first["old"]["sha256"], first["new"]["sha256"]);
}

// The patch round trip: diff A B --extract DIR, then import A DIR -o C, gives C with B's entries;
// byte for byte B itself when B is canonical.
TEST_F(DiffTest, APatchFolderImportedIntoTheOldArchiveGivesTheNewOne)
{
    const std::vector<Bytes> changed = changedEntries();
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
        EXPECT_EQ(namesIn(patch), (std::vector<std::string> {"003.wav", "017.wav"}));

        const std::string result = dir.file("result.drs");
        CliResult import = run({"import", archive, patch.string(), "-o", result});
        ASSERT_EQ(import.status, 0) << import.err;
        expectCanonical(readFile(result), changed);
        if (std::string(c.name) == "canonical") {
            EXPECT_EQ(readFile(result), c.second);
        }
        EXPECT_EQ(readFile(archive), canonical);
    }
}

} // namespace
