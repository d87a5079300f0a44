// A stack of mods driven as a library, as mods commands drive it: a game archive in a temporary
// folder, patches written as diff writes them, each command a ModStack of its own, and the game
// archive checked byte by byte against the entries it must hold.

#include "mods/StackEdits.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/Patches.h"

#include "edit/ZipPatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

using Changes = EntryChanges;

// A 16-bit mono tone of `frames` frames whose samples start at `seed`: another seed, another sound.
Bytes tone(int seed, int frames = 400, const Bytes& chunkBeforeFmt = {})
{
    Bytes samples;
    for (int i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>((seed * 37 + i * 101) % 20000 - 10000);
        samples.push_back(static_cast<std::uint8_t>(sample & 0xff));
        samples.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xff));
    }
    return makeWav({22050, 1, 1, 16, 16, samples, chunkBeforeFmt});
}

class ModsTest : public testing::Test {
protected:
    ModsTest()
    {
        for (int i = 0; i < DRSEntryCount; ++i)
            entries.push_back(tone(1000 + i, 100));
        // An untidy archive, as games ship them: what the stack gives back is these very bytes.
        base = makeDrs(entries, {{}, 3, 5, {}});
        writeFile(game, base);
    }

    // A patch folder of `changes` against `against` (the base unless given), named `name`.
    std::string patch(const std::string& name, const Changes& changes, const std::vector<Bytes>* against = nullptr)
    {
        const fs::path folder = dir.path() / ("patch-of-" + name);
        writePatchFolder(folder, name, base, against ? *against : entries, changes);
        return folder.string();
    }
    Added add(const std::vector<std::string>& paths, Deciding deciding = Deciding::Nobody, bool force = false)
    {
        ModStack stack(game, {});
        return addPatches(stack, paths, deciding, force, {});
    }
    // The game archive's entries, with `changes` in place of the base's.
    std::vector<Bytes> withChanges(const Changes& changes) const
    {
        std::vector<Bytes> expected = entries;
        for (const auto& [index, bytes] : changes)
            expected[std::size_t(index)] = bytes;
        return expected;
    }
    void expectGameHolds(const std::vector<Bytes>& expected)
    {
        const Bytes now = readFile(game);
        for (int i = 0; i < DRSEntryCount; ++i)
            EXPECT_EQ(entryBytes(now, i), expected[std::size_t(i)]) << "entry " << i;
    }
    std::string stackFile() const { return stackFolderOf(game) + "/stack.json"; }

    TempDir dir;
    std::vector<Bytes> entries;
    Bytes base;
    std::string game = dir.file("sounds.drs");
};

// Patches put on and taken off in any order: every entry no patch touches is the base's, byte for
// byte, and the last one taken off leaves the game archive its base and no stack beside it.
TEST_F(ModsTest, PatchesGoOnAndComeOffAndTheLastLeavesTheBaseByteForByte)
{
    const Changes a = {{3, tone(3)}, {5, tone(5)}}, b = {{7, tone(7)}, {140, tone(140)}};
    const std::string voices = patch("voices", a), drums = patch("drums", b);
    add({voices});
    add({drums});
    Changes both = a;
    both.insert(b.begin(), b.end());
    expectGameHolds(withChanges(both));
    {
        ModStack stack(game, {});
        EXPECT_TRUE(checkStack(stack).built);
        ASSERT_EQ(stack.patches().size(), 2u);
        EXPECT_EQ(stack.patches()[0].name(), "voices");
    }
    const Bytes stacked = readFile(game);
    {
        ModStack stack(game, {});
        removePatch(stack, "voices", {});
    }
    expectGameHolds(withChanges(b));
    {
        ModStack stack(game, {});
        removePatch(stack, "drums", {});
    }
    EXPECT_EQ(readFile(game), base);
    EXPECT_FALSE(fs::exists(stackFolderOf(game)));

    // The same base, patches and order build the same bytes, however they were added.
    add({voices, drums});
    EXPECT_EQ(readFile(game), stacked);
}

struct ConflictCase {
    const char* name;
    Bytes second;      // what the second patch puts into entry 003
    Deciding deciding;
    bool refused;
    bool secondWins;   // else the first patch's sound is in entry 003
    bool conflict;     // mods list shows a conflict
};

// Two patches for one entry conflict only where their sounds differ; a conflict refuses the add,
// changing nothing, unless the new patch or the stack is told to win it.
TEST_F(ModsTest, ConflictsAreJudgedByTheSoundAndDecidedByOrderOrChoice)
{
    const Bytes first = tone(3);
    const Bytes sameSoundOtherBytes = tone(3, 400, Bytes {'I', 'N', 'F', 'O'});
    ASSERT_NE(sameSoundOtherBytes, first);
    const ConflictCase cases[] = {
        {"the same bytes", first, Deciding::Nobody, false, true, false},
        {"the same sound in other bytes", sameSoundOtherBytes, Deciding::Nobody, false, true, false},
        {"another sound", tone(33), Deciding::Nobody, true, false, false},
        {"another sound, --over", tone(33), Deciding::NewPatch, false, true, true},
        {"another sound, --under", tone(33), Deciding::Stack, false, false, true},
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(stackFolderOf(game));
        writeFile(game, base);
        add({patch("voices", {{3, first}})});
        const Bytes before = readFile(game), stackBefore = readFile(stackFile());
        const std::string second = patch("drums", {{3, c.second}, {9, tone(9)}});
        if (c.refused) {
            try {
                add({second}, c.deciding);
                ADD_FAILURE() << "not refused";
            } catch (const Refusal& refusal) {
                ASSERT_EQ(refusal.problems().size(), 1u);
                EXPECT_EQ(refusal.problems().front().kind, "conflict");
                EXPECT_EQ(refusal.problems().front().entry, 3);
                EXPECT_NE(std::string(refusal.what()).find("drums and voices put different sounds"), std::string::npos)
                    << refusal.what();
            }
            EXPECT_EQ(readFile(game), before);
            EXPECT_EQ(readFile(stackFile()), stackBefore);
            continue;
        }
        add({second}, c.deciding);
        expectGameHolds(withChanges({{3, c.secondWins ? c.second : first}, {9, tone(9)}}));
        ModStack stack(game, {});
        EXPECT_EQ(planStack(stack.patches(), stack.state().choices).conflicts.size(), c.conflict ? 1u : 0u);
    }

    // --under chose voices for 003: another order leaves the choice standing; prefer changes it.
    {
        ModStack stack(game, {});
        orderPatches(stack, {"drums", "voices"}, {});
    }
    expectGameHolds(withChanges({{3, first}, {9, tone(9)}}));
    {
        ModStack stack(game, {});
        EXPECT_EQ(preferPatch(stack, 3, "drums", {}), "voices");
    }
    expectGameHolds(withChanges({{3, tone(33)}, {9, tone(9)}}));
    // Without a choice the order decides: drums taken off and put back on top wins by being last.
    {
        ModStack stack(game, {});
        removePatch(stack, "drums", {});
    }
    add({patch("drums", {{3, tone(33)}})}, Deciding::NewPatch);
    {
        ModStack stack(game, {});
        EXPECT_TRUE(stack.state().choices.empty());
        orderPatches(stack, {"drums", "voices"}, {});
    }
    expectGameHolds(withChanges({{3, first}}));
}

// A game update replaces the archive under its stack: check names the entries that differ, no
// change is made on it, and rebase takes it as the new base, entry by entry. An update may leave
// the entries the stack put in (the old base's then stay under them), or write the game's own
// back over them, as most do.
TEST_F(ModsTest, AGameUpdateIsFoundAndTheStackIsRebasedOnIt)
{
    const Changes a = {{3, tone(3)}, {5, tone(5)}}, b = {{7, tone(7)}};
    Changes stacked = a;
    stacked.insert(b.begin(), b.end());
    const struct {
        const char* name;
        std::vector<Bytes> updatedOver;
        std::vector<int> differing;
    } updates[] = {
        {"an update that leaves the stack's entries", withChanges(stacked), {5, 20}},
        {"an update that writes the game's own entries back", entries, {3, 5, 7, 20}},
    };
    for (const auto& update : updates) {
        SCOPED_TRACE(update.name);
        fs::remove_all(stackFolderOf(game));
        writeFile(game, base);
        add({patch("voices", a), patch("drums", b)});
        // The update changes entry 20, which no patch touches, and entry 5, which voices does, each
        // to another sound as long as the old.
        std::vector<Bytes> updated = update.updatedOver;
        updated[20] = tone(2020, 100);
        updated[5] = tone(2005, 100);
        writeFile(game, makeDrs(updated));
        {
            ModStack stack(game, {});
            const StackCheck check = checkStack(stack);
            EXPECT_FALSE(check.built);
            EXPECT_EQ(check.differing, update.differing);
            EXPECT_NE(failureOf([&] { removePatch(stack, "drums", {}); }).find("is not the archive its stack of mods made"),
                      std::string::npos);
        }
        const Bytes before = readFile(game), stackBefore = readFile(stackFile());
        {
            ModStack stack(game, {});
            EXPECT_NE(failureOf([&] { rebaseStack(stack, true, {}); }).find("entry 005 of voices: the base changed under it"),
                      std::string::npos);
        }
        EXPECT_EQ(readFile(game), before);
        EXPECT_EQ(readFile(stackFile()), stackBefore);
        EXPECT_EQ(std::distance(fs::directory_iterator(stackFolderOf(game)), fs::directory_iterator()), 4)
            << "the base, two patches and stack.json";

        std::map<std::pair<std::string, int>, Rebasing> found;
        {
            ModStack stack(game, {});
            for (const Rebased& entry : rebaseStack(stack, false, {}))
                found[{entry.patch, entry.index}] = entry.how;
        }
        {
            ModStack fresh(game, {}); // reads the stack as the rebase left it
            EXPECT_TRUE(checkStack(fresh).built);
        }
        const std::map<std::pair<std::string, int>, Rebasing> expected = {
            {{"voices", 3}, Rebasing::Applies}, {{"voices", 5}, Rebasing::BaseChanged}, {{"drums", 7}, Rebasing::Applies}};
        EXPECT_EQ(found, expected);
        std::vector<Bytes> rebuilt = updated;
        for (const auto& [index, bytes] : stacked)
            rebuilt[std::size_t(index)] = bytes; // the patches still win their entries
        expectGameHolds(rebuilt);

        // Taken off, the stack leaves the updated game: its own entries, and the old base's where
        // the update left the stack's.
        for (const char* name : {"voices", "drums"}) {
            ModStack stack(game, {});
            removePatch(stack, name, {});
        }
        std::vector<Bytes> newBase = entries;
        newBase[20] = tone(2020, 100);
        newBase[5] = tone(2005, 100);
        expectGameHolds(newBase);
        EXPECT_FALSE(fs::exists(stackFolderOf(game)));
    }
}

// What is no patch, names nothing in the stack, or comes from another game is refused naming the
// file and why, and the game archive and its stack are as they were.
TEST_F(ModsTest, BadInputIsRefusedWithNothingChanged)
{
    add({patch("voices", {{3, tone(3)}})});
    const std::string text = dir.file("notes.txt"), noManifest = dir.file("loose"), bareZip = dir.file("bare.zip");
    writeFile(text, Bytes {'h', 'i'});
    fs::create_directories(noManifest);
    writeFile(noManifest + "/004.wav", tone(4));
    const Bytes wav = tone(4);
    const std::vector<std::uint8_t> zip = zipOf({{"004.wav", wav.data(), wav.size()}});
    writeFile(bareZip, Bytes(zip.begin(), zip.end()));
    const std::string altered = patch("altered", {{6, tone(6)}});
    writeFile(altered + "/006.wav", tone(66));
    std::vector<Bytes> otherGame = entries;
    for (Bytes& entry : otherGame)
        entry = tone(int(entry.size()) + 7, 90);
    const std::string foreign = patch("foreign", {{8, tone(8)}}, &otherGame);

    const std::pair<std::function<void(ModStack&)>, const char*> cases[] = {
        {[&](ModStack& s) { addPatches(s, {text}, Deciding::Nobody, false, {}); }, "neither a patch folder nor a patch's zip file"},
        {[&](ModStack& s) { addPatches(s, {dir.file("missing")}, Deciding::Nobody, false, {}); }, "no such folder"},
        {[&](ModStack& s) { addPatches(s, {noManifest}, Deciding::Nobody, false, {}); }, "it is no patch: it has no manifest.json"},
        {[&](ModStack& s) { addPatches(s, {bareZip}, Deciding::Nobody, false, {}); }, "bare.zip"},
        {[&](ModStack& s) { addPatches(s, {altered}, Deciding::Nobody, false, {}); }, "006.wav is not the file the patch's manifest names"},
        {[&](ModStack& s) { addPatches(s, {foreign}, Deciding::Nobody, false, {}); }, "another game or another version? (--force adds it)"},
        {[&](ModStack& s) { removePatch(s, "drums", {}); }, "holds no patch named drums (it holds voices)"},
        {[&](ModStack& s) { preferPatch(s, 9, "voices", {}); }, "voices puts no sound into entry 009"},
        {[&](ModStack& s) { orderPatches(s, {"voices", "voices"}, {}); }, "names voices twice"},
    };
    const Bytes before = readFile(game), stackBefore = readFile(stackFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const std::string failure = failureOf([&] {
            ModStack stack(game, {});
            c.first(stack);
        });
        EXPECT_NE(failure.find(c.second), std::string::npos) << failure;
        EXPECT_EQ(readFile(game), before);
        EXPECT_EQ(readFile(stackFile()), stackBefore);
    }
    // A patch from another game goes on when asked to.
    add({foreign}, Deciding::Nobody, true);
    expectGameHolds(withChanges({{3, tone(3)}, {8, tone(8)}}));

    // A game archive that is no archive gets no stack.
    const std::string notAnArchive = dir.file("other.drs");
    writeFile(notAnArchive, Bytes(3000, 'x'));
    EXPECT_NE(failureOf([&] {
                  ModStack stack(notAnArchive, {});
                  addPatches(stack, {patch("voices", {{3, tone(3)}})}, Deciding::Nobody, false, {});
              }).find("cannot open " + notAnArchive),
              std::string::npos);
    EXPECT_FALSE(fs::exists(stackFolderOf(notAnArchive)));
}

// The stack's own files are trusted when the game archive is built from them: one changed since
// it was kept shows in check, as an entry that is not the stack's.
TEST_F(ModsTest, AKeptFileChangedSinceShowsInCheck)
{
    add({patch("voices", {{3, tone(3)}}), patch("drums", {{7, tone(7)}})});
    for (const auto& item : fs::recursive_directory_iterator(stackFolderOf(game)))
        if (item.path().filename() == "003.wav")
            writeFile(item.path(), tone(333));
    {
        ModStack stack(game, {});
        removePatch(stack, "drums", {});
    }
    ModStack stack(game, {});
    const StackCheck check = checkStack(stack);
    EXPECT_FALSE(check.built);
    EXPECT_EQ(check.differing, std::vector<int> {3});
}

// An editor holding the game archive, or another mods command, is a refusal, not a wait.
TEST_F(ModsTest, AnEditorHoldingTheGameArchiveRefusesMods)
{
    TDRSObject editor;
    editor.Open(game);
    EXPECT_NE(failureOf([&] { ModStack stack(game, {}); }).find("another editor has it open"), std::string::npos);
    editor.Close();
    ModStack first(game, {});
    EXPECT_NE(failureOf([&] { ModStack second(game, {}); }).find("another editor has it open"), std::string::npos);
}

} // namespace
