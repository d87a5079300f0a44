// The player's loop through the real zumel-cli: mods put on, a conflict refused and decided, the
// stack listed and checked, a game update found and the stack rebased on it, all taken off again;
// each step's words and exit status as a player and a script read them.

#include "tests/cli/CliFixture.h"

#include "archive/EntryNumbers.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class ModsCommandTest : public CliFixture {
protected:
    // A patch folder of the archive with `changes` in place of its entries, named `name`.
    std::string patch(const std::string& name, const std::map<int, Bytes>& changes)
    {
        std::vector<Bytes> changed = entries;
        for (const auto& [index, bytes] : changes)
            changed[std::size_t(index)] = bytes;
        const std::string other = write(name + ".drs", makeDrs(changed));
        const std::string folder = dir.file(name);
        EXPECT_EQ(run({"diff", archive, other, "--extract", folder}).status, 1);
        return folder;
    }
};

TEST_F(ModsCommandTest, ThePlayersLoopSaysWhatItDidAndEndsWithItsStatus)
{
    const std::string voices = patch("voices", {{3, makeToneWav(11025, 1, 300)}, {5, makeToneWav(11025, 1, 500)}});
    const std::string drums = patch("drums", {{3, makeToneWav(11025, 1, 900)}});
    CliResult step = run({"mods", "add", archive, voices});
    EXPECT_EQ(step.status, 0) << step.err;
    EXPECT_NE(step.out.find("added voices\n"), std::string::npos) << step.out;

    const Bytes withVoices = readFile(archive);
    step = run({"mods", "add", archive, drums});
    EXPECT_EQ(step.status, 1);
    EXPECT_NE(step.err.find("zumel-cli: entry 003: drums and voices put different sounds in it (drums: "), std::string::npos)
        << step.err;
    EXPECT_NE(step.err.find("--over lets drums win, --under keeps voices\n"), std::string::npos) << step.err;
    EXPECT_EQ(readFile(archive), withVoices);

    step = run({"mods", "add", archive, drums, "--under"});
    EXPECT_EQ(step.status, 0) << step.err;
    EXPECT_NE(step.out.find("entry 003: voices wins over drums (--under)\n"), std::string::npos) << step.out;
    step = run({"mods", "list", archive});
    EXPECT_NE(step.out.find("1 voices: 2 entries (003 and 005)\n2 drums: 1 entry (003)\n"
                            "entry 003: voices and drums put different sounds in it; voices wins (chosen)\n"),
              std::string::npos)
        << step.out;
    EXPECT_EQ(run({"mods", "check", archive}).status, 0);

    // The game replaces its archive in an update: entry 100 is new.
    const std::string updateWav = write("update.wav", makeToneWav(22050, 1, 1000));
    ASSERT_LE(run({"replace", archive, "100", updateWav, "--as-is", "-q"}).status, 1);
    step = run({"mods", "check", archive});
    EXPECT_EQ(step.status, 1);
    EXPECT_EQ(step.out, archive + " is not what its stack makes of its base: 1 entry differs (100); mods rebase takes it "
                                  "as the new base\n");
    step = run({"mods", "rebase", archive});
    EXPECT_EQ(step.status, 0) << step.err;
    EXPECT_NE(step.out.find("voices 005: applies\n"), std::string::npos) << step.out;

    for (const char* name : {"drums", "voices"})
        step = run({"mods", "remove", archive, name});
    EXPECT_EQ(step.out, "saved " + archive + ": it is its base again, byte for byte\n");
    std::vector<Bytes> updated = entries;
    updated[100] = makeToneWav(22050, 1, 1000);
    EXPECT_EQ(readFile(archive), makeDrs(updated));
    EXPECT_EQ(run({"mods", "check", archive}).out, archive + " has no mods\n");
}

} // namespace
