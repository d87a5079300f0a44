#pragma once

#include "platform/Exception.h"
#include "platform/Files.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// A write that failed, worded once, where it failed: "cannot write PATH: reason", naming the file;
// for a batch refused before it wrote anything, "cannot replace PATH: reason (nothing written)".
class WriteError : public Exception {
public:
    using Exception::Exception;
};

// A write refused because something that may not be replaced is at the name: "PATH: already
// exists", or "cannot replace FOLDER: it holds NAME, which this command did not write (nothing
// written)". A type of its own, so that a command can say how to replace it.
class AlreadyThere : public WriteError {
public:
    using WriteError::WriteError;
};

// Replaces a file as a whole: everything is written to a new file in the target's folder, which
// is flushed and renamed over the target only when all of it is written. Until then the target
// keeps every byte, and no existing file is ever written into. The new file is unnamed
// (O_TMPFILE) until it is complete, so a save that is killed part way leaves nothing behind;
// where the file system or a missing /proc allows no unnamed file, a hidden named one
// ".NAME.zumel-XXXXXX" stands in, and a later save of the same target removes such leftovers of
// this user's. A backup of the replaced file is made the same way.
//
// The replaced file's permission bits, and its owner and group where this user may set them, are
// kept. An existing target is replaced only when this user could open it for writing and it is
// not marked read-only, since the rename itself needs no right to the file.
class AtomicFileWriter {
public:
    // What a symbolic link at the target's name stands for: an archive's link is followed (the
    // file it names is replaced, the link stays); an output's link is replaced itself, and the
    // file it named is left alone.
    enum class Links { Follow, Replace };
    // Whether a file already at the target's name may be replaced.
    enum class Existing { Replace, Keep };

    explicit AtomicFileWriter(Links links = Links::Follow, Existing existing = Existing::Replace)
        : links(links), existing(existing)
    {
    }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // The caller removes the leftovers of earlier saves of the target, as a batch does once for
    // all its files; begin does not look for them.
    void leaveLeftoversToCaller() { sweep = false; }
    // Keeps the file that the commit replaces as `backup` (replacing an older one), in the same
    // step: linked or copied there whole before the rename. An existing backup must be a file
    // this user may replace, as a target must. Set before check or begin.
    void keepPreviousAs(const std::string& backup) { backupPath = backup; }
    // Every check that begin makes before it creates anything: the target is a regular file this
    // user may replace, or nothing yet, in a folder where a new file can be made; so is the
    // backup. A dry run calls it alone, so that it fails where the real run would.
    bool check(const std::string& target);
    // Checks as above, then creates the new file for `target`.
    bool begin(const std::string& target);
    bool write(const void* data, std::size_t size);
    // Asks the disk to start taking what was written, without waiting for it; write does so
    // every few MiB by itself, and `whole` asks for the rest too, as a batch does for each file.
    void startWriteback(bool whole);
    // Flushes the new file, names it and renames it over the target.
    bool commit();
    // The two halves of a commit without its flushes, for a batch of files that are flushed
    // together (see writeFilesTogether): the new file is named beside the target, and later
    // renamed over it.
    bool stage();
    bool putInPlace();
    // All three steps for a file of one block: begin, write and commit.
    bool writeWhole(const std::string& target, const void* data, std::size_t size)
    {
        return begin(target) && write(data, size) && commit();
    }
    // After a commit: the new file, still open and holding the editor lock.
    FileHandle release();
    // The new file, while it is open.
    const FileHandle& file() const { return temporary; }
    // After a failure: why, in the operating system's words.
    std::string reason() const;
    // After a failure: true when it was the backup's, not the target's.
    bool backupFailed() const { return failedAtBackup; }
    // True when the backup was made anew, whatever came after.
    bool backupMade() const { return madeBackup; }
    // After a failed step: raises it, worded as WriteError says, naming the target as given (or
    // the backup); AlreadyThere when a file at the name was to be kept.
    [[noreturn]] void raise() const;

private:
    bool fail(int error);
    bool failBackup(int error);
    bool checkBackup();
    bool createUnnamed(const std::string& folder, unsigned mode);
    bool createNamed(const std::string& folder, unsigned mode);
    bool giveName();
    bool backUpTarget();
    bool moveIntoPlace();

    Links links;
    Existing existing;
    std::string named;      // the target as given, which messages name
    std::string targetPath; // the target, resolved
    std::string backupPath; // empty: no backup
    std::string temporaryPath; // empty while the new file has no name
    FileHandle temporary;
    std::int64_t written = 0;     // bytes of the new file so far
    std::int64_t writtenBack = 0; // of them, those the disk was asked to take already
    bool replacing = false; // a file is at the target's name, and it is replaced
    struct stat replaced {};  // that file, when replacing
    bool committed = false;
    bool sweep = true;
    int error = 0;
    bool failedAtBackup = false;
    bool madeBackup = false;
};

// A file of a batch: its name in the batch's folder and its bytes.
struct NamedContents {
    std::string name;
    const void* data;
    std::size_t size;
};

// Writes files into one folder, each whole at its name as AtomicFileWriter writes one (a link at
// a name is replaced; an existing file is kept unless `existing` says Replace), but pays for
// durability once: every file is written, one flush of the file system makes them all durable,
// then each is named beside its target and renamed into place, and the folder is flushed. A
// failure before the renames leaves every name as it was; it raises WriteError (AlreadyThere for a
// file to be kept), naming the file. `written` hears how many files are written after each.
void writeFilesTogether(const std::string& folder, const std::vector<NamedContents>& files,
                        AtomicFileWriter::Existing existing, const std::function<void(std::size_t written)>& written = {});
