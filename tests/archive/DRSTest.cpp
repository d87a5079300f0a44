/*
 * Checks TDRSObject on real files in a temporary folder: opening, locking, rebuilding the
 * directory, saving, backing up and closing. The program defines its own flock, link and rename,
 * whose hooks let a test step in at one system call; without a hook they pass on to the C library.
 * EventLog turns the archive's callbacks into strings to compare, and ArchiveTest gives each test
 * a fresh folder and a canonical image. Whatever would harm the test program itself, such as a
 * kill, a file size limit or a change of user, happens in a child process.
 */
#include "archive/DRS.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <span>

#include <csignal>
#include <dlfcn.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

// Runs once, just before the next exclusive lock is taken, when a test sets it: the instant
// between an open and its lock, where another writer's save can slip in.
static std::function<void()> beforeNextLock;

// This test program's own flock, which every lock of the archive goes through.
extern "C" int flock(int fd, int operation) noexcept
{
    // The exchange empties the hook before it runs. The hook opens an archive and so comes back
    // here, and would call itself without end if it were still set.
    if ((operation & LOCK_EX) && beforeNextLock)
        std::exchange(beforeNextLock, nullptr)();
    // RTLD_NEXT finds the definition after this program's own. Calling flock by name here would
    // only come back to this function.
    static const auto real = reinterpret_cast<int (*)(int, int)>(::dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}

// Run, when a test sets them, before each hard link and each rename the archive makes: to make a
// file system without hard links, or to stop a save between two of its steps.
static std::function<int()> insteadOfLink;
// Stays set after a call, unlike beforeNextLock, so a hook can count the renames. The real rename
// follows unless the hook ends the process.
static std::function<void()> beforeRename;

extern "C" int link(const char* from, const char* to) noexcept
{
    // The hook's result stands for link's own, so a hook that returns -1 must set errno as well.
    if (insteadOfLink)
        return insteadOfLink();
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "link"));
    return real(from, to);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (beforeRename)
        beforeRename();
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace {

// Records the archive's events as short strings, in the order raised.
struct EventLog {
    // Connect the log before Open: an archive opened without an OnModified handler does not note
    // entry changes. The callbacks write to this object through its address, so a copy of the log
    // would record nothing.
    explicit EventLog(TDRSObject& archive)
    {
        archive.OnChange = [this](TObject*) { events.push_back("change"); };
        archive.OnOpen = [this](TObject*) { events.push_back("open"); };
        archive.OnClose = [this](TObject*) { events.push_back("close"); };
        archive.OnProgress = [this](TObject*, std::int32_t i) { events.push_back("progress " + std::to_string(i)); };
        archive.OnModified = [this, &archive](TObject* sender) {
            events.push_back(sender ? "modified entry" : "modified none");
            modifiedSenders.push_back(sender);
            // The flag is read while the event is being raised, which shows whether the archive
            // changed it before or after the call.
            flagsSeen.push_back(archive.Modified());
        };
    }
    // The progress events that one whole open or one whole save raises: "progress 0" to "progress
    // 143".
    static std::vector<std::string> progressRun()
    {
        std::vector<std::string> run;
        for (int i = 0; i < DRSEntryCount; ++i)
            run.push_back("progress " + std::to_string(i));
        return run;
    }
    std::vector<std::string> events;
    std::vector<TObject*> modifiedSenders;
    std::vector<bool> flagsSeen;
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ArchiveTest : public ::testing::Test {
protected:
    std::string writeArchive(const Bytes& image, const std::string& name = "sounds.drs")
    {
        std::string path = dir.file(name);
        writeFile(path, image);
        return path;
    }
    // The names are sorted because a directory iterator gives them in no fixed order. An empty
    // `except` leaves out nothing.
    std::vector<std::string> otherFiles(const std::string& except) const
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(dir.path()))
            if (item.path().filename() != except)
                names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    // No test hands this to an archive: declaring it is enough for its answers to be used and for
    // questions and messages to be recorded.
    ScriptedPrompter prompter;
    std::vector<Bytes> entries = sampleEntries();
    // Built from `entries`, so it must be declared after them: members are initialised in the
    // order of their declarations.
    Bytes canonical = makeDrs(entries);
};

TEST_F(ArchiveTest, OpenRaisesProgressThenOpenThenChangeAndViewsTheImage)
{
    std::string path = writeArchive(canonical);
    TDRSObject archive;
    EventLog log(archive);
    archive.Open(path);

    EXPECT_EQ(log.events, concat(EventLog::progressRun(), {"open", "change"}));
    EXPECT_TRUE(archive.Active());
    EXPECT_FALSE(archive.Modified());
    EXPECT_EQ(archive.Sounds(0)->SourceFile(), "0");
    EXPECT_EQ(archive.Sounds(7)->SourceFile(), "7");
    EXPECT_EQ(archive.Sounds(143)->SourceFile(), "143");
    for (int i = 0; i < DRSEntryCount; ++i) {
        EXPECT_EQ(entryBytes(*archive.Sounds(i)), entries[static_cast<std::size_t>(i)]);
        // Together with the next check, which compares the entry's end with the image's end, this
        // shows that the whole entry lies inside the image.
        EXPECT_GE(archive.Sounds(i)->Memory(), archive.Image()) << "a view into the image, not a copy";
        EXPECT_LE(archive.Sounds(i)->Memory() + archive.Sounds(i)->Size(), archive.Image() + archive.ImageSize());
    }
    // Entries lie in one block, at their directory offsets from its start.
    EXPECT_EQ(archive.Sounds(5)->Memory() - archive.Sounds(0)->Memory(),
              readRecord(canonical, 5).Offset - readRecord(canonical, 0).Offset);
}

// A folder exists, yet gets the same message as a path with nothing there. Neither raises an
// event.
TEST_F(ArchiveTest, OpenOfAMissingPathOrAFolderSaysNoSuchFile)
{
    for (const std::string& name : {dir.file("absent.drs"), dir.path().string()}) {
        TDRSObject archive;
        EventLog log(archive);
        EXPECT_EQ(failureOf([&] { archive.Open(name); }), "No such file: " + name);
        EXPECT_FALSE(archive.Active());
        EXPECT_TRUE(log.events.empty());
    }
}

TEST_F(ArchiveTest, OpenRefusesFilesItCannotTrust)
{
    // Makes a writer that damages a fresh copy of the canonical image, so that no case builds on
    // another's damage. `damage` is captured by value because the writer is called after this
    // function has returned.
    auto damaged = [this](std::function<void(Bytes&)> damage) {
        return [this, damage](const std::string& path) {
            Bytes image = canonical;
            damage(image);
            writeFile(path, image);
        };
    };
    auto holding = [](Bytes image) { return [image](const std::string& path) { writeFile(path, image); }; };
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string reason;
    };
    // In the overflow case offset and size are both 2147483632. Added in 32 bits they would wrap
    // to -32 and seem to end inside the file, so the refusal depends on a sum that cannot wrap.
    // The bytes 0xC7 read as negative numbers in every record, which is why all 144 point outside.
    // Cut to 3000 bytes, the file still has its whole 1804-byte header, so only the entries are
    // missing. The size of 2 GiB is one more than the largest int32.
    const Case cases[] = {
        {"short", damaged([](Bytes& b) { b.resize(DRSHeaderSize - 1); }), "it is shorter than 1804 bytes"},
        {"negative offset", damaged([](Bytes& b) { writeRecord(b, 3, {5003, -1, 10}); }), "entry 003 has a negative offset or size"},
        {"negative size", damaged([](Bytes& b) { writeRecord(b, 0, {5000, 1804, -5}); }), "entry 000 has a negative offset or size"},
        {"past the end", damaged([](Bytes& b) { auto r = readRecord(b, 143); r.Size += 1; writeRecord(b, 143, r); }),
         "entry 143 lies past the end of the file"},
        {"sum overflows", damaged([](Bytes& b) { writeRecord(b, 9, {5009, 0x7FFFFFF0, 0x7FFFFFF0}); }),
         "entry 009 lies past the end of the file"},
        {"a WAV file", holding(makeToneWav(22050, 1, 2000)), "not a DRS sound archive (it is a WAV file)"},
        {"a short WAV file", holding(makeToneWav(22050, 1, 20)), "not a DRS sound archive (it is a WAV file)"},
        {"an unknown file", holding(Bytes(4000, 0xC7)), "not a DRS sound archive (144 of its 144 directory records point outside it)"},
        {"cut short", damaged([](Bytes& b) { b.resize(3000); }),
         "it is cut short: 3000 bytes, its directory needs " + std::to_string(canonical.size())},
        // Sparse: nothing is written.
        {"2 GiB", [&](const std::string& path) { writeFile(path, canonical); fs::resize_file(path, std::uintmax_t(1) << 31); },
         "it is 2 GiB or larger"},
        {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".drs");
        c.make(path);
        TDRSObject archive;
        EventLog log(archive);
        EXPECT_EQ(failureOf([&] { archive.Open(path); }), "Cannot open " + path + ": " + c.reason);
        EXPECT_FALSE(archive.Active());
        // Not even a progress event is raised: in each of these cases the refusal comes before
        // listeners hear of the file.
        EXPECT_TRUE(log.events.empty());
    }
}

TEST_F(ArchiveTest, ASecondEditorCannotTakeAnOpenArchiveUntilItIsClosed)
{
    std::string path = writeArchive(canonical);
    TDRSObject first, second;
    first.Open(path);
    EXPECT_EQ(failureOf([&] { second.Open(path); }), "Cannot open " + path + ": another editor has it open");
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(readFile(path), canonical) << "readers may still read it";

    first.Save(); // the saved file is held just the same
    // A save puts a new file under the name, so a lock kept only on the old one would let this
    // open through.
    EXPECT_NE(failureOf([&] { second.Open(path); }).find("another editor"), std::string::npos);
    first.Close();
    // The object that was refused twice is used again, which shows that a failed open leaves it
    // fit for another try.
    second.Open(path);
    EXPECT_TRUE(second.Active());
}

// Another writer saves (a new file renamed over the path) after this one has opened the archive
// but before it has its lock. This one must not edit the old file, which nobody will see again.
TEST_F(ArchiveTest, AWriterWhoseFileIsReplacedBeforeItLocksItEditsTheNewFileOrIsRefused)
{
    std::string path = writeArchive(canonical);
    std::string mine = dir.file("mine.wav"), theirs = dir.file("theirs.wav");
    writeFile(mine, makeToneWav(8000, 1, 40));
    writeFile(theirs, makeToneWav(11025, 2, 30));
    // Runs inside the flock hook, so the whole save falls between the other archive's open and its
    // lock.
    auto otherWriterSaves = [&](TDRSObject& other) {
        other.Open(path);
        other.Sounds(3)->LoadFromWAVFile(theirs);
        other.RebuildDirectory();
        other.Save();
    };

    // The other writer has finished: this one edits what it saved, and both edits are kept.
    beforeNextLock = [&] {
        // This archive ends with the hook and gives up its lock there, so the waiting Open finds
        // the new file free.
        TDRSObject other;
        otherWriterSaves(other);
    };
    TDRSObject archive;
    archive.Open(path);
    archive.Sounds(2)->LoadFromWAVFile(mine);
    archive.RebuildDirectory();
    archive.Save();
    archive.Close();
    // Entry 3 can be in the result only if the first archive read the file that replaced the one
    // it had opened; an edit of the old file would have lost it.
    std::vector<Bytes> expected = entries;
    expected[2] = readFile(mine);
    expected[3] = readFile(theirs);
    EXPECT_EQ(directoryMismatch(readFile(path), expected), "");

    // The other writer still holds its new file: this one is refused.
    TDRSObject holder;
    // `holder` lives outside the hook, so it still has its lock when `late` goes on.
    beforeNextLock = [&] { otherWriterSaves(holder); };
    TDRSObject late;
    EXPECT_EQ(failureOf([&] { late.Open(path); }), "Cannot open " + path + ": another editor has it open");
    EXPECT_FALSE(late.Active());
}

TEST_F(ArchiveTest, OpenRefusesAFileItCannotWrite)
{
    std::string path = writeArchive(canonical);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folder is opened to other users so that the child can reach the file, and the refusal
    // comes from the file's own mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root may write anything, so the check runs as an ordinary user when the tests run as root.
    int status = runInChild([&] {
        // The group is changed first, because a process that has given up root may no longer
        // change it. The result 2 tells a failed set-up from a failed check, which gives 1.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
        TDRSObject archive;
        std::string message = failureOf([&] { archive.Open(path); });
        return message == "Cannot open " + path + ": Permission denied" && !archive.Active() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ArchiveTest, ACanonicalFileSavedUnchangedIsByteForByteTheSame)
{
    std::string path = writeArchive(canonical);
    TDRSObject archive;
    archive.Open(path);
    // One save comes before the rebuild and one after, as the directory as read and the rebuilt
    // one must give the same bytes for a canonical file.
    archive.Save();
    archive.RebuildDirectory();
    archive.Save();
    EXPECT_EQ(readFile(path), canonical);
    archive.Close();
    EXPECT_EQ(readFile(path), canonical);
}

TEST_F(ArchiveTest, RebuildGivesTheCanonicalDirectoryAndKeepsThePreambleAndModified)
{
    // With 100 bytes in each entry but two, an offset is 1804 plus 100 for each filled entry
    // before it.
    std::vector<Bytes> sized(DRSEntryCount, Bytes(100, 0x11));
    sized[50].clear();
    sized[143].clear();
    std::vector<std::int32_t> oddIds(DRSEntryCount, 77);
    // The gaps, the trailing bytes and the repeated id 77 are all things that the rebuild must
    // replace with the canonical layout.
    std::string path = writeArchive(makeDrs(sized, {.order = {}, .gap = 3, .trailing = 9, .ids = oddIds}));

    TDRSObject archive;
    EventLog log(archive);
    archive.Open(path);
    log.events.clear();
    archive.RebuildDirectory();
    EXPECT_EQ(log.events, std::vector<std::string>{"change"});
    // A rebuild alone is no edit: it raises OnChange but leaves the flag as it was.
    EXPECT_FALSE(archive.Modified());

    const TDRSHeader& header = archive.Header();
    for (int i = 0; i < DRSEntryCount; ++i) {
        EXPECT_EQ(header.Directory[i].Id, 5000 + i);
        EXPECT_EQ(header.Directory[i].Size, i == 50 || i == 143 ? 0 : 100);
    }
    EXPECT_EQ(header.Directory[0].Offset, 1804);
    EXPECT_EQ(header.Directory[10].Offset, 1804 + 1000);
    // Entry 50 is empty and takes no room, so 51 starts at the same place, 1804 + 50 * 100 = 6804.
    EXPECT_EQ(header.Directory[50].Offset, header.Directory[51].Offset);
    // 143 entries come before the last one, and one of them is empty, which leaves 142 * 100
    // bytes.
    EXPECT_EQ(header.Directory[143].Offset, 1804 + 142 * 100);

    archive.Save();
    Bytes saved = readFile(path);
    EXPECT_EQ(saved.size(), 1804u + 142 * 100);
    // The empty last entry starts exactly at the end of the file, 16004, so an offset equal to the
    // file size must be allowed.
    EXPECT_EQ(readRecord(saved, 143).Offset, static_cast<std::int32_t>(saved.size()));
    // Only the bytes before the directory are compared here: they must come through the rebuild
    // and the save unchanged.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + DRSDirectoryOffset, makeDrs(sized).begin()));
    archive.Close();
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ArchiveTest, NonCanonicalFilesOpenAndAreWrittenWithADirectoryThatDescribesThem)
{
    std::vector<int> reversed(DRSEntryCount);
    for (int i = 0; i < DRSEntryCount; ++i)
        reversed[static_cast<std::size_t>(i)] = DRSEntryCount - 1 - i;
    std::vector<std::int32_t> oddIds(DRSEntryCount);
    for (int i = 0; i < DRSEntryCount; ++i)
        oddIds[static_cast<std::size_t>(i)] = 9000 - i;

    Bytes overlapping = canonical;
    // The whole record is copied, its id included, so entries 0 and 1 name the same bytes. Both
    // are then expected to read as entry 0.
    writeRecord(overlapping, 1, readRecord(overlapping, 0));
    std::vector<Bytes> overlapEntries = entries;
    overlapEntries[1] = entries[0];

    struct Case {
        const char* name;
        Bytes image;
        // A reference, so the vectors must outlive the table; both are locals declared before it.
        const std::vector<Bytes>& expected;
    };
    const Case cases[] = {
        {"reordered", makeDrs(entries, {.order = reversed}), entries},
        {"gaps and trailing bytes", makeDrs(entries, {.order = {}, .gap = 17, .trailing = 300}), entries},
        {"other ids", makeDrs(entries, {.order = {}, .gap = 0, .trailing = 0, .ids = oddIds}), entries},
        {"overlapping", overlapping, overlapEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writeArchive(c.image);
        std::string copy = dir.file("copy.drs");
        TDRSObject archive;
        archive.Open(path);
        for (int i = 0; i < DRSEntryCount; ++i)
            ASSERT_EQ(entryBytes(*archive.Sounds(i)), c.expected[static_cast<std::size_t>(i)]);
        // The copy is written first, while the archive is still as it was opened. No rebuild is
        // asked for, so each save has to work out a fitting directory by itself.
        archive.SaveAs(copy);
        archive.Save();
        archive.Close();
        for (const std::string& written : {path, copy}) {
            Bytes file = readFile(written);
            EXPECT_EQ(directoryMismatch(file, c.expected), "");
            for (int i = 0; i < DRSEntryCount; ++i)
                EXPECT_EQ(readRecord(file, i).Id, readRecord(c.image, i).Id) << "ids stay as read";
        }
    }
}

TEST_F(ArchiveTest, EntryChangesSetModifiedOnlyWhenConnectedAtOpen)
{
    std::string path = writeArchive(canonical);
    TDRSObject archive;
    EventLog log(archive);
    archive.Open(path);
    log.events.clear();
    archive.Sounds(4)->SetDescription("door");
    EXPECT_TRUE(archive.Modified());
    EXPECT_EQ(log.events, std::vector<std::string>{"modified entry"});
    EXPECT_EQ(log.modifiedSenders.back(), archive.Sounds(4));
    EXPECT_EQ(log.flagsSeen.back(), true) << "the flag is set before the event";
    archive.Close();

    // No handler is connected when this archive opens, and the same edit goes unnoticed. Code that
    // relies on Modified must set OnModified before Open.
    TDRSObject unconnected;
    unconnected.Open(path);
    unconnected.Sounds(4)->SetDescription("door");
    EXPECT_FALSE(unconnected.Modified());
}

TEST_F(ArchiveTest, SaveWritesInPlaceAndClearsModified)
{
    // The 50 trailing bytes belong to no entry, so a correct save gives back the canonical image
    // without them.
    std::string path = writeArchive(makeDrs(entries, {.order = {}, .gap = 0, .trailing = 50}));
    TDRSObject archive;
    EventLog log(archive);
    archive.Open(path);
    archive.Sounds(0)->SetDescription("not written");
    log.events.clear();
    archive.Save();

    EXPECT_EQ(log.events, concat(EventLog::progressRun(), {"modified none"}));
    // A null sender sets the event of a save apart from that of an entry change, which names the
    // entry. The flag is already cleared when it comes.
    EXPECT_EQ(log.modifiedSenders.back(), nullptr);
    EXPECT_EQ(log.flagsSeen.back(), false);
    EXPECT_FALSE(archive.Modified());
    EXPECT_TRUE(archive.Active());
    EXPECT_EQ(readFile(path), canonical) << "trailing bytes are dropped, descriptions are not written";
    EXPECT_EQ(otherFiles("sounds.drs"), std::vector<std::string>{});
}

TEST_F(ArchiveTest, SaveAsWritesANewFileAndLeavesTheArchiveBoundToItsOwn)
{
    std::string path = writeArchive(canonical);
    std::string other = dir.file("other.drs");
    // Ten bytes that are no archive: what the target holds does not matter to SaveAs.
    writeFile(other, Bytes(10, 1));
    TDRSObject archive;
    EventLog log(archive);
    archive.Open(path);
    archive.Sounds(2)->SetDescription("changed");
    log.events.clear();

    archive.SaveAs(other);
    EXPECT_EQ(log.events, EventLog::progressRun());
    EXPECT_EQ(prompter.informed, std::vector<std::string>{"File save as " + other + " successfully."});
    EXPECT_EQ(readFile(other), canonical);
    // The edit is in the copy but not in the archive's own file, so the flag must stay set.
    EXPECT_TRUE(archive.Modified());

    // The archive still belongs to its own file: closing asks, and Yes saves there.
    writeFile(other, Bytes(10, 1));
    prompter.answers = {true};
    archive.Close();
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"Save changes before closing?"});
    // The ten bytes put back after SaveAs are untouched, so the save on closing did not go to the
    // copy.
    EXPECT_EQ(readFile(other), Bytes(10, 1));
    EXPECT_EQ(log.events.back(), "close");
}

TEST_F(ArchiveTest, SaveAsRefusesTheArchivesOwnFileAndWhatIsNotARegularFile)
{
    std::string path = writeArchive(canonical);
    std::string link = dir.file("link.drs");
    // A link has another path but leads to the same file, so comparing the two names as text would
    // not catch it.
    fs::create_symlink(path, link);
    fs::create_directory(dir.file("folder"));
    TDRSObject archive;
    // An empty handler is enough: it only has to be there at Open for the edit below to set
    // Modified.
    archive.OnModified = [](TObject*) {};
    archive.Open(path);
    archive.Sounds(0)->SetDescription("x");
    for (const std::string& target : {path, link, dir.file("folder"), std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(failureOf([&] { archive.SaveAs(target); }), "Invalid write");
    }
    EXPECT_TRUE(prompter.informed.empty());
    EXPECT_EQ(readFile(path), canonical);
    // The refusal must also leave the link itself in place, not replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(archive.Modified());
}

TEST_F(ArchiveTest, CloseAsksOnlyWhenModifiedAndSavesOnYes)
{
    std::string path = writeArchive(canonical);
    Bytes replacement = makeToneWav(8000, 1, 5);
    std::string wav = dir.file("new.wav");
    writeFile(wav, replacement);

    struct Case {
        bool change;
        bool answer;
        bool expectQuestion;
        bool expectRewritten;
    };
    // The first case has a Yes ready that must not be used, as nothing changed. The second answers
    // No and must leave the file alone.
    for (const Case& c : {Case{false, true, false, false}, Case{true, false, true, false}, Case{true, true, true, true}}) {
        // Written again for each case, so that each one starts from the canonical file.
        writeFile(path, canonical);
        ScriptedPrompter script;
        script.answers = {c.answer};
        TDRSObject archive;
        EventLog log(archive);
        archive.Open(path);
        if (c.change) {
            archive.Sounds(3)->LoadFromWAVFile(wav);
            archive.RebuildDirectory();
        }
        archive.Close();
        EXPECT_EQ(script.asked.size(), c.expectQuestion ? 1u : 0u);
        EXPECT_EQ(readFile(path) != canonical, c.expectRewritten);
        EXPECT_EQ(log.events.back(), "close");
        EXPECT_FALSE(archive.Active());
        EXPECT_FALSE(archive.Modified());
    }
    // The last case answered Yes, so the file now on disk is the one it saved.
    Bytes saved = readFile(path);
    EXPECT_EQ(entryBytes(saved, 3), replacement);
}

TEST_F(ArchiveTest, CloseTwiceReleasesNothingTheSecondTimeAndRaisesOnCloseAgain)
{
    TDRSObject archive;
    EventLog log(archive);
    archive.Close();
    archive.Open(writeArchive(canonical));
    archive.Close();
    archive.Close();
    // One event comes from closing before any open, one from the real close and one from the
    // repeated close.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "close"), 3);
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ArchiveTest, AReplacedEntryIsWrittenWholeEvenBeforeARebuild)
{
    std::string path = writeArchive(canonical);
    Bytes bigger = makeToneWav(44100, 2, 3000);
    std::string wav = dir.file("bigger.wav");
    writeFile(wav, bigger);
    TDRSObject archive;
    archive.Open(path);
    archive.Sounds(10)->LoadFromWAVFile(wav);
    // There was no rebuild yet, so the directory in memory still fits the old entry; the save must
    // write one that fits the new size and the moved entries behind it.
    archive.Save();
    std::vector<Bytes> expected = entries;
    expected[10] = bigger;
    EXPECT_EQ(directoryMismatch(readFile(path), expected), "");

    archive.RebuildDirectory();
    archive.Save();
    // After the rebuild a looser match is not enough: the file must equal the fixture's canonical
    // image byte for byte.
    EXPECT_EQ(readFile(path), makeDrs(expected));
}

TEST_F(ArchiveTest, SaveFollowsASymbolicLinkAndKeepsPermissionBits)
{
    std::string path = writeArchive(canonical);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string link = dir.file("link.drs");
    // The link's target is relative, so it must be resolved from the link's folder and not from
    // the process's working directory.
    fs::create_symlink("sounds.drs", link);
    TDRSObject archive;
    archive.Open(link);
    archive.Sounds(1)->SetDescription("x");
    archive.RebuildDirectory();
    archive.Save();
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, which stat keeps in the same field as the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), canonical);
}

// A short write: the file size limit stops the temporary file part way, as a full disk would.
TEST_F(ArchiveTest, AFailedSaveLeavesTheFileAndTheArchiveAsTheyWere)
{
    std::string path = writeArchive(canonical);
    std::string wav = dir.file("big.wav");
    writeFile(wav, makeToneWav(44100, 2, 20000));
    std::string other = dir.file("other.drs");
    writeFile(other, Bytes(7, 7));

    int status = runInChild([&] {
        // With the signal ignored, a write past the limit fails with an error; by default the
        // signal would end the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is the size of the old archive, so the old one would still fit, but the new
        // one with its larger entry cannot be finished.
        rlimit limit {static_cast<rlim_t>(canonical.size()), static_cast<rlim_t>(canonical.size())};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ScriptedPrompter script;
        TDRSObject archive;
        EventLog log(archive);
        archive.Open(path);
        archive.Sounds(0)->LoadFromWAVFile(wav);
        archive.RebuildDirectory();
        log.events.clear();

        bool ok = failureOf([&] { archive.Save(); }) == "Invalid write";
        ok = ok && failureOf([&] { archive.SaveAs(other); }) == "Invalid write" && script.informed.empty();
        // The Yes makes Close try to save as well. As that fails, the archive must stay open and
        // modified, or the edit would be lost.
        script.answers = {true};
        ok = ok && failureOf([&] { archive.Close(); }) == "Invalid write";
        ok = ok && archive.Active() && archive.Modified();
        ok = ok && std::count(log.events.begin(), log.events.end(), "close") == 0;
        // A failed save must not raise the event by which a listener learns that the changes have
        // been saved.
        ok = ok && std::none_of(log.events.begin(), log.events.end(), [](const std::string& e) { return e.starts_with("modified"); });
        return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), canonical);
    EXPECT_EQ(readFile(other), Bytes(7, 7));
    EXPECT_EQ(otherFiles("sounds.drs"), (std::vector<std::string>{"big.wav", "other.drs"})) << "no temporary file is left";
}

TEST_F(ArchiveTest, AnInactiveArchiveRefusesToWriteAndIndexesOutOfRangeAreErrors)
{
    TDRSObject archive;
    EventLog log(archive);
    EXPECT_EQ(failureOf([&] { archive.Save(); }), "No archive is open");
    EXPECT_EQ(failureOf([&] { archive.SaveAs(dir.file("new.drs")); }), "No archive is open");
    archive.RebuildDirectory();
    EXPECT_TRUE(log.events.empty()) << "a rebuild with no entries does nothing";
    EXPECT_FALSE(fs::exists(dir.file("new.drs")));

    EXPECT_EQ(failureOf([&] { archive.Sounds(0); }), "No archive is open");
    // Closing is the exception: it needs no open archive and asks nothing.
    EXPECT_EQ(failureOf([&] { archive.Close(); }), "(no failure)");
    EXPECT_TRUE(prompter.asked.empty());

    archive.Open(writeArchive(canonical));
    // -1 and 144 are the nearest indexes outside the range 0 to 143.
    for (std::int32_t index : {-1, 144, 100000})
        EXPECT_EQ(failureOf([&] { archive.Sounds(index); }),
                  "There is no sound " + std::to_string(index) + ": sounds are numbered 0 to 143");
    archive.Close();
    EXPECT_EQ(failureOf([&] { archive.Save(); }), "No archive is open");
}

TEST_F(ArchiveTest, AReadOnlyLoadWorksBesideAnEditorAndNeverWritesInPlace)
{
    std::string path = writeArchive(canonical);
    TDRSObject editor, reader;
    // The editor opens first and keeps its lock, so the read-only open has to succeed beside it.
    editor.Open(path);
    reader.OpenReadOnly(path);
    EXPECT_TRUE(reader.ReadOnly());
    EXPECT_EQ(entryBytes(*reader.Sounds(7)), entries[7]);
    EXPECT_EQ(failureOf([&] { reader.Save(); }), "Invalid write");
    // Read-only means that the opened file is not written; a copy under another name is still
    // allowed.
    reader.SaveAs(dir.file("copy.drs"));
    EXPECT_EQ(readFile(dir.file("copy.drs")), canonical);
    EXPECT_EQ(readFile(path), canonical);

    // The same checks as an editor's open.
    std::string fifo = dir.file("pipe.drs");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TDRSObject other;
    // Nothing ever writes to this FIFO, so an open that waited for a writer would hang here
    // instead of failing.
    EXPECT_EQ(failureOf([&] { other.OpenReadOnly(fifo); }), "Cannot open " + fifo + ": it is not a regular file");
    writeFile(dir.file("short.drs"), Bytes(100, 0));
    EXPECT_EQ(failureOf([&] { other.OpenReadOnly(dir.file("short.drs")); }),
              "Cannot open " + dir.file("short.drs") + ": it is shorter than 1804 bytes");
    EXPECT_FALSE(other.Active());
}

// Saving onto an existing file needs the right to write that file, not only the folder's right
// to rename over it; a file with no write bit is never replaced, not even by root.
struct ReplaceCase {
    const char* name;
    mode_t mode;
    // The target is handed to user 65534 before the save; only root can do that.
    bool ownedByNobody;
    bool asNobody; // run as an ordinary user
    // Whether the save should succeed; if not, the target must keep its nine bytes.
    bool replaced;
};
constexpr uid_t Nobody = 65534;

class SaveAsOntoAFileTest : public ArchiveTest {
protected:
    // For each case it makes a target with the given mode and owner, saves onto it in a child
    // under the chosen user, and compares content, owner and mode with what they were before.
    void expectCases(std::span<const ReplaceCase> cases)
    {
        // Anyone may rename files in the folder, so a refusal can come only from the target's own
        // rights.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        std::string source = writeArchive(canonical);
        ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
        for (const ReplaceCase& c : cases) {
            SCOPED_TRACE(c.name);
            std::string target = dir.file(c.name);
            writeFile(target, Bytes(9, 9));
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            if (c.ownedByNobody) {
                ASSERT_EQ(::chown(target.c_str(), Nobody, Nobody), 0);
            }
            struct stat before {};
            ::stat(target.c_str(), &before);

            int status = runInChild([&] {
                if (c.asNobody && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
                    return 2;
                ScriptedPrompter quiet;
                TDRSObject archive;
                // Read-only, because the ordinary user may read the source but not write it, and
                // an editor's open would already fail.
                archive.OpenReadOnly(source);
                std::string failure = failureOf([&] { archive.SaveAs(target); });
                return failure == (c.replaced ? "(no failure)" : "Invalid write") ? 0 : 1;
            });
            EXPECT_EQ(status, 0);
            struct stat after {};
            ::stat(target.c_str(), &after);
            EXPECT_EQ(readFile(target), c.replaced ? canonical : Bytes(9, 9));
            // The saved file is a new one and would belong to whoever saved it, unless the old
            // owner is carried over.
            EXPECT_EQ(after.st_uid, before.st_uid) << "the owner is kept";
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        // Each case leaves its target and no more; the one added is the source archive.
        EXPECT_EQ(otherFiles("").size(), cases.size() + 1) << "no temporary file is left";
    }
};

TEST_F(SaveAsOntoAFileTest, ReplacesOnlyAFileThisUserMayWrite)
{
    const ReplaceCase cases[] = {
        {"own-readonly.drs", 0444, false, false, false},
        {"own-writable.drs", 0644, false, false, true},
    };
    expectCases(cases);
}

TEST_F(SaveAsOntoAFileTest, RootReplacesAnotherUsersFileAndAnOrdinaryUserDoesNot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user's need root to make";
    // The first case runs as root on another user's file. The last one's target still belongs to
    // root and gives others no write bit, so user 65534 must be refused although the folder would
    // let it rename.
    const ReplaceCase cases[] = {
        {"others-writable.drs", 0644, true, false, true},
        {"nobody-own-readonly.drs", 0444, true, true, false},
        {"nobody-own-writable.drs", 0644, true, true, true},
        {"nobody-others-file.drs", 0644, false, true, false},
    };
    expectCases(cases);
}

// A save killed part way must leave the target as it was and nothing beside it.
TEST_F(ArchiveTest, ASaveKilledPartWayLeavesTheTargetIntactAndNoStrayFile)
{
    std::string path = writeArchive(canonical);
    std::string other = dir.file("other.drs");
    writeFile(other, Bytes(5, 5));
    std::string wav = dir.file("new.wav");
    writeFile(wav, makeToneWav(8000, 1, 500));
    // The first, a middle and the last of the 144 progress events of a save.
    for (std::int32_t killedAt : {0, 71, 143}) {
        for (bool inPlace : {true, false}) {
            SCOPED_TRACE(std::to_string(killedAt) + (inPlace ? " in place" : " save as"));
            // The raw wait status is needed here, as the child is meant to die by a signal and not
            // to return a result.
            int status = childWaitStatus([&] {
                ScriptedPrompter quiet;
                TDRSObject archive;
                archive.Open(path);
                archive.Sounds(3)->LoadFromWAVFile(wav);
                archive.RebuildDirectory();
                // SIGKILL cannot be caught, so no destructor or handler in the child tidies up.
                // What is left in the folder depends only on how the save goes about its writing.
                archive.OnProgress = [&](TObject*, std::int32_t index) {
                    if (index == killedAt)
                        ::raise(SIGKILL);
                };
                inPlace ? archive.Save() : archive.SaveAs(other);
                return 0;
            });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was killed part way: " << status;
            EXPECT_EQ(readFile(path), canonical);
            EXPECT_EQ(readFile(other), Bytes(5, 5));
            EXPECT_EQ(otherFiles("sounds.drs"), (std::vector<std::string> {"new.wav", "other.drs"}));
        }
    }
}

// A save in place can keep the file it replaces: a hard link of it, or a copy where the file
// system has no hard links, taken before the rename and replacing an older backup.
TEST_F(ArchiveTest, ASaveKeepsTheFileItReplacesAsABackup)
{
    std::string path = writeArchive(canonical);
    std::string backup = dir.file("sounds.drs.bak");
    writeFile(backup, Bytes(4, 4)); // an older backup
    std::string wav = dir.file("new.wav");
    writeFile(wav, makeToneWav(8000, 1, 50));
    for (bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "linked" : "copied");
        // Read anew in each pass: in the second one the file to be kept is the one that the first
        // pass saved.
        const Bytes before = readFile(path);
        // link gives EPERM on a file system that has no hard links, which should make the save
        // copy the file instead.
        if (!hardLinks)
            insteadOfLink = [] { errno = EPERM; return -1; };
        TDRSObject archive;
        archive.Open(path);
        // Each pass changes another entry. The same sound in the same entry would save an equal
        // file, and the check that the archive differs from before would fail.
        archive.Sounds(hardLinks ? 1 : 2)->LoadFromWAVFile(wav);
        archive.RebuildDirectory();
        archive.Save(backup);
        // The hook is global and would otherwise stay set for later saves in this program.
        insteadOfLink = nullptr;
        EXPECT_EQ(readFile(backup), before);
        EXPECT_NE(readFile(path), before);
        EXPECT_EQ(otherFiles("sounds.drs"), (std::vector<std::string> {"new.wav", "sounds.drs.bak"}));
    }
}

// Stopped at any step, a save with a backup leaves the archive's name holding the old file, or
// the new one with the old one as backup: never a missing archive or a partial backup.
TEST_F(ArchiveTest, ASaveWithABackupKilledBetweenItsStepsLosesNothing)
{
    std::string path = writeArchive(canonical);
    std::string backup = dir.file("sounds.drs.bak");
    const Bytes older(4, 4);
    std::string wav = dir.file("new.wav");
    writeFile(wav, makeToneWav(8000, 1, 50));
    for (int killedAt : {0, 1}) {
        SCOPED_TRACE(killedAt);
        writeFile(path, canonical);
        writeFile(backup, older);
        int status = childWaitStatus([&] {
            ScriptedPrompter quiet;
            TDRSObject archive;
            archive.Open(path);
            archive.Sounds(1)->LoadFromWAVFile(wav);
            archive.RebuildDirectory();
            int renames = 0;
            // Set in the child, so the hook is gone with it and the parent's save below renames
            // freely.
            beforeRename = [&] {
                // The count is compared before it goes up: 0 kills the child before the first
                // rename, 1 before the second.
                if (renames++ == killedAt)
                    ::raise(SIGKILL);
            };
            archive.Save(backup);
            return 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // The backup's rename comes first, the archive's last: killed before either, the archive
        // is the old one, and the backup the older one or the old archive, whole.
        EXPECT_EQ(readFile(path), canonical);
        // Killed before the first rename, the backup still holds its four old bytes. Killed before
        // the second, it is already the whole old archive, while the archive's own name has not
        // changed yet.
        EXPECT_EQ(readFile(backup), killedAt == 0 ? older : canonical);
    }
    // The next save sweeps what the killed ones left and keeps the backup whole.
    TDRSObject archive;
    archive.Open(path);
    archive.Save(backup);
    EXPECT_EQ(readFile(backup), canonical);
    EXPECT_EQ(otherFiles("sounds.drs"), (std::vector<std::string> {"new.wav", "sounds.drs.bak"}));
}

TEST_F(ArchiveTest, ASaveRemovesOnlyItsOwnLeftoversAndNeverAUsersFile)
{
    std::string path = writeArchive(canonical);
    // The name fits the pattern of a leftover, but it is a link and not a regular file, so it must
    // stay.
    fs::create_symlink("sounds.drs", dir.file(".sounds.drs.zumel-Link12"));
    // A killed run for another name left one too: any later run that writes here sweeps it.
    const std::vector<std::string> ours = {".sounds.drs.zumel-Ab12Xy", ".sounds.drs.zumel-000000", ".other.drs.zumel-Ab12Xy"};
    // Each name misses the pattern in one way: no marker, no "zumel", eight characters at the end
    // instead of six, or no leading dot. The last one is the link made above.
    const std::vector<std::string> notOurs = {".sounds.drs.backup",        ".sounds.drs.Ab12Xy",
                                              ".sounds.drs.zumel-toolong1", "sounds.drs.zumel-Ab12Xy",
                                              ".sounds.drs.zumel-Link12"};
    for (const auto& name : ours)
        writeFile(dir.file(name), Bytes(3, 3));
    // The link is left out because writing through it would overwrite the archive itself.
    for (const auto& name : notOurs)
        if (!fs::is_symlink(dir.file(name)))
            writeFile(dir.file(name), Bytes(3, 3));
    TDRSObject archive;
    archive.Open(path);
    archive.Save();
    for (const auto& name : ours)
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    // symlink_status looks at the link itself; without it the check would follow the link and
    // report on the archive.
    for (const auto& name : notOurs)
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.file(name)))) << name;
    EXPECT_EQ(readFile(path), canonical);
}

TEST_F(ArchiveTest, ASaveLeavesAnotherUsersLeftoverAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user's needs root to make";
    std::string path = writeArchive(canonical);
    // This name fits the pattern of a leftover, so only the owner sets it apart. Root could delete
    // the file, so it survives only if the save checks whose it is.
    std::string theirs = dir.file(".sounds.drs.zumel-Th31rs");
    writeFile(theirs, Bytes(3, 3));
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    TDRSObject archive;
    archive.Open(path);
    archive.Save();
    EXPECT_TRUE(fs::exists(theirs));
}

TEST_F(ArchiveTest, ArchivesWithTheLongestNamesASystemAllowsSave)
{
    // A leftover's name, as in the sweep test, is 14 characters longer than the archive's: a dot,
    // ".zumel-" and six more. At 247 that makes 261, past the usual limit of 255, so a temporary
    // name made that way would fail for all three lengths.
    for (std::size_t length : {247u, 250u, 255u}) {
        SCOPED_TRACE(length);
        // The four characters taken off are those of ".drs", so the whole name has exactly
        // `length` characters.
        std::string path = writeArchive(canonical, std::string(length - 4, 'n') + ".drs");
        std::string copy = dir.file(std::string(length - 4, 'c') + ".drs");
        TDRSObject archive;
        archive.Open(path);
        archive.Save();
        archive.SaveAs(copy);
        archive.Close();
        EXPECT_EQ(readFile(path), canonical);
        EXPECT_EQ(readFile(copy), canonical);
        // Both files go before the folder is listed, so that anything still there is a leftover of
        // the saves.
        fs::remove(path);
        fs::remove(copy);
        EXPECT_EQ(otherFiles(""), std::vector<std::string> {}) << "no temporary file is left";
    }
}

// In a container or chroot without /proc an unnamed file cannot be named: the named temporary
// file takes its place.
TEST_F(ArchiveTest, SavingWorksWithoutProc)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding /proc needs root";
    std::string path = writeArchive(canonical);
    std::string copy = dir.file("copy.drs");
    std::string wav = dir.file("new.wav");
    writeFile(wav, makeToneWav(8000, 1, 50));
    // Differs from the 0 and 1 of the check itself, so the parent can skip the test where /proc
    // could not be hidden.
    constexpr int CannotHideProc = 3;
    int status = runInChild([&] {
        // The order matters: first a mount namespace of the child's own, then private mounts, so
        // that nothing spreads back, and only then is /proc taken away. Otherwise the whole
        // machine could lose it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            return CannotHideProc;
        ScriptedPrompter quiet;
        TDRSObject archive;
        archive.Open(path);
        archive.Sounds(1)->LoadFromWAVFile(wav);
        archive.RebuildDirectory();
        const bool saved = failureOf([&] { archive.Save(); }) == "(no failure)" &&
                           failureOf([&] { archive.SaveAs(copy); }) == "(no failure)";
        return saved ? 0 : 1;
    });
    if (status == CannotHideProc)
        GTEST_SKIP() << "this machine lets no process hide /proc";
    EXPECT_EQ(status, 0);
    std::vector<Bytes> expected = entries;
    expected[1] = readFile(wav);
    EXPECT_EQ(directoryMismatch(readFile(path), expected), "");
    // The copy was written after the save in place from the same entries, so both files must be
    // equal.
    EXPECT_EQ(readFile(copy), readFile(path));
    EXPECT_EQ(otherFiles("sounds.drs"), (std::vector<std::string> {"copy.drs", "new.wav"}));
}

} // namespace
