#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// POSIX file services for the archive and its entries.

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : fd(descriptor) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    void close();

private:
    int fd = -1;
};

// The message for a file that cannot be taken as an archive: it names the file and the reason.
std::string cannotOpenMessage(const std::string& fileName, const std::string& reason);

// True when something other than a folder exists under the path (symbolic links are followed).
bool fileExists(const std::string& path);

// The absolute path of the file that `path` stands for, symbolic links followed; the path made
// absolute when nothing exists there yet; empty when it cannot be told.
std::string resolvedPath(const std::string& path);

// Opens an existing file for reading and writing and takes its editor lock, so that a second
// editor cannot take it while readers still can. Throws Exception naming the file and the reason.
FileHandle openForEditing(const std::string& path);

// Opens a file for reading only; an unopened handle when that fails.
FileHandle openForReading(const std::string& path);

// True when another editor holds the file's lock. The caller's own locked files count too.
bool isHeldByAnEditor(const std::string& path);

// The file's size in bytes, or -1 when it cannot be told.
std::int64_t fileSize(const FileHandle& file);

// Reads up to `size` bytes from the current position, continuing after short reads and
// interruptions. Returns how many were read, or -1 on a read error.
std::int64_t readFully(const FileHandle& file, void* buffer, std::size_t size);

// Writes all bytes, continuing after partial writes and interruptions. False on any shortfall.
bool writeFully(const FileHandle& file, const void* data, std::size_t size);

// Replaces a file as a whole: everything is written to a temporary file beside the target,
// which is flushed and renamed over the target only when all of it is written. Until then the
// target keeps every byte; an unfinished temporary file is removed. A symbolic link is followed
// (the file it names is replaced, the link stays) and the replaced file's permission bits kept.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file for `target`, which must be a regular file or not exist yet.
    bool begin(const std::string& target);
    bool write(const void* data, std::size_t size);
    // Flushes the temporary file and renames it over the target.
    bool commit();
    // After a commit: the new file, still open and holding the editor lock.
    FileHandle release();

private:
    std::string targetPath;
    std::string temporaryPath;
    FileHandle temporary;
    bool committed = false;
};
