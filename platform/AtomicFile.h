#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <string>

// Replaces a file as a whole: everything is written to a new file in the target's folder, which
// is flushed and renamed over the target only when all of it is written. Until then the target
// keeps every byte. The new file is unnamed (O_TMPFILE) until it is complete, so a save that is
// killed part way leaves nothing behind; where the file system has no unnamed files, a hidden
// named one stands in, and a later save of the same target removes such leftovers.
//
// A symbolic link is followed (the file it names is replaced, the link stays); the replaced
// file's permission bits, and its owner and group where this user may set them, are kept. An
// existing target is replaced only when this user could open it for writing and it is not
// marked read-only, since the rename itself needs no right to the file.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the new file for `target`, which must be a regular file this user may write, or
    // not exist yet.
    bool begin(const std::string& target);
    bool write(const void* data, std::size_t size);
    // Flushes the new file, names it and renames it over the target.
    bool commit();
    // After a commit: the new file, still open and holding the editor lock.
    FileHandle release();

private:
    bool createUnnamed(const std::string& folder, unsigned mode);
    bool createNamed(const std::string& folder, const std::string& name);
    bool giveName();

    std::string targetPath;
    std::string temporaryPath; // empty while the new file has no name
    FileHandle temporary;
    bool committed = false;
};
