// Writing a folder whole, table by table: what is at the target's name (nothing, an empty folder,
// a folder of ours, a stranger's, a file, a link), whether it may be replaced, and what is there
// afterwards; a refusal leaves it as it was.

#include "platform/AtomicFolder.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// How one call of writeFolderWhole ended. The enumerator AlreadyThere shares its name with the
// exception caught in the test; the enum is scoped, so the two don't clash.
enum class Outcome { Written, AlreadyThere };

struct Case {
    const char* name;
    void (*make)(const fs::path& target); // what is at the name beforehand
    AtomicFolderWriter::Existing existing;
    Outcome outcome;
};

const auto Keep = AtomicFolderWriter::Existing::Keep;
const auto Replace = AtomicFolderWriter::Existing::Replace;

void nothing(const fs::path&) {}
void emptyFolder(const fs::path& target) { fs::create_directory(target); }
// 003.wav passes patchName but is not among the files the test writes, so finding it after a
// replacement would mean old contents were kept.
void ours(const fs::path& target)
{
    fs::create_directory(target);
    writeFile(target / "003.wav", Bytes(4, 3));
}
// One name that patchName turns down, notes.txt, is enough to have the whole folder refused even
// under Replace, though 003.wav beside it would pass.
void strangers(const fs::path& target)
{
    ours(target);
    writeFile(target / "notes.txt", Bytes(4, 'n'));
}
void aFile(const fs::path& target) { writeFile(target, Bytes(4, 'f')); }
// The link points to an empty sibling folder inside the same temporary folder, so a write that
// followed the link would show up there.
void aLink(const fs::path& target)
{
    fs::create_directory(target.parent_path() / "elsewhere");
    fs::create_directory_symlink(target.parent_path() / "elsewhere", target);
}

// The names a folder may hold to be replaced: a patch's.
bool patchName(const std::string& name) { return name.ends_with(".wav"); }

TEST(FolderWriter, WritesWholeWhereItMayAndRefusesWhereItMayNot)
{
    const Case cases[] = {
        {"no folder", nothing, Keep, Outcome::Written},
        {"an empty folder, kept", emptyFolder, Keep, Outcome::Written},
        {"a folder of ours, kept", ours, Keep, Outcome::AlreadyThere},
        {"a folder of ours, replaced", ours, Replace, Outcome::Written},
        {"a stranger's folder, replaced", strangers, Replace, Outcome::AlreadyThere},
        {"a link, kept", aLink, Keep, Outcome::AlreadyThere},
        {"a link, replaced", aLink, Replace, Outcome::Written},
    };
    const Bytes sound = makeToneWav(8000, 1, 10);
    const std::vector<NamedContents> files = {{"017.wav", sound.data(), sound.size()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, since the make functions create the same names and
        // would trip over what an earlier row left.
        TempDir dir;
        const fs::path target = dir.path() / "patch";
        c.make(target);
        // A normal return is the only sign of success, so the outcome starts as Written and only
        // AlreadyThere changes it. Another exception leaves the loop and fails the test.
        Outcome outcome = Outcome::Written;
        try {
            writeFolderWhole(target.string(), files, c.existing, patchName);
        } catch (const AlreadyThere& refused) {
            outcome = Outcome::AlreadyThere;
            EXPECT_NE(std::string(refused.what()).find(target.string()), std::string::npos) << refused.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == Outcome::Written) {
            EXPECT_FALSE(fs::is_symlink(target)) << "a link is replaced, never written through";
            EXPECT_EQ(readFile(target / "017.wav"), sound);
            // This tells something only in the row that replaces a folder of ours; the other
            // written rows never had a 003.wav.
            EXPECT_FALSE(fs::exists(target / "003.wav")) << "the folder is the new one, whole";
        }
        // The row is recognised by its function pointer, and the check stands outside the Written
        // branch so that it covers the refused link too.
        if (c.make == aLink) {
            EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere")) << "nothing is written where a link pointed";
        }
        // The scan is of the target's parent, not the target, and it runs after refusals as well
        // as after writes.
        for (const auto& item : fs::directory_iterator(dir.path()))
            EXPECT_EQ(item.path().filename().string().find(".zumel-"), std::string::npos) << "no hidden leftover";
    }
}

// Replace is passed, yet a plain file must still be refused, with a WriteError whose whole text is
// compared. ADD_FAILURE doesn't end the test, so the file's four bytes are checked either way.
TEST(FolderWriter, AFileAtTheNameIsNoFolderToReplace)
{
    TempDir dir;
    const fs::path target = dir.path() / "patch";
    aFile(target);
    const Bytes sound = makeToneWav(8000, 1, 10);
    try {
        writeFolderWhole(target.string(), {{"017.wav", sound.data(), sound.size()}}, Replace, patchName);
        ADD_FAILURE() << "a file was replaced by a folder";
    } catch (const WriteError& refused) {
        EXPECT_EQ(std::string(refused.what()), "cannot write " + target.string() + ": Not a directory");
    }
    EXPECT_EQ(readFile(target), Bytes(4, 'f'));
}

} // namespace
