#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <string>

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

    // Keeps the file that the commit replaces as `backup` (replacing an older one), in the same
    // step: linked or copied there whole before the rename. Set before begin.
    void keepPreviousAs(const std::string& backup) { backupPath = backup; }
    // Creates the new file for `target`, which must be a regular file this user may write, or
    // not exist yet.
    bool begin(const std::string& target);
    bool write(const void* data, std::size_t size);
    // Flushes the new file, names it and renames it over the target.
    bool commit();
    // All three steps for a file of one block: begin, write and commit.
    bool writeWhole(const std::string& target, const void* data, std::size_t size)
    {
        return begin(target) && write(data, size) && commit();
    }
    // After a commit: the new file, still open and holding the editor lock.
    FileHandle release();
    // After a failure: why, in the operating system's words.
    std::string reason() const;

private:
    bool fail(int error);
    bool createUnnamed(const std::string& folder, unsigned mode);
    bool createNamed(const std::string& folder);
    bool giveName();
    bool backUpTarget();
    bool moveIntoPlace();

    Links links;
    Existing existing;
    std::string targetPath;
    std::string backupPath; // empty: no backup
    std::string temporaryPath; // empty while the new file has no name
    FileHandle temporary;
    bool committed = false;
    int error = 0;
};
