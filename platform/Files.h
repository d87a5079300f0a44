#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Gives up the descriptor without closing it: the caller closes it from now on.
    int release();
    void close();

private:
    int fd = -1;
};

// The folder of `path` ("." for a bare name), and the last part of it: "sounds.drs" of
// "mods/sounds.drs".
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// True when something other than a folder exists under the path (symbolic links are followed).
bool fileExists(const std::string& path);
// True when a folder exists under the path (symbolic links are followed).
bool isFolder(const std::string& path);

// True when both paths name one file that exists: the same path, a link to it, or a second hard
// link of it.
bool isSameFile(const std::string& path, const std::string& other);

// The absolute path of the file that `path` stands for, symbolic links followed; the path made
// absolute when nothing exists there yet; empty when it cannot be told.
std::string resolvedPath(const std::string& path);

// How a whole file is read: for reading only, or for editing (read and write, with the editor
// lock taken, so that a second editor cannot take it while readers still can), or on trial:
// opened for reading and writing as an edit is, with the editor lock tested but not held, so
// that a dry run fails where the edit would and stands in nobody's way.
enum class FileAccess { Read, Edit, Trial };

// Why a whole-file read failed.
enum class ReadFailure { None, CannotOpen, NotRegular, HeldByEditor, TooLarge, NoMemory, ReadError };

// How a whole file's bytes are taken in: read into a block of their own, or mapped, so that only
// the pages used are ever read. A mapping shows the file as it is: it suits a process that ends
// soon after and never writes into that file (every save writes a new file). Another program that
// cuts a mapped file short takes the pages past its new end away: see endWhenAMappedFileShrinks.
enum class FileLoading { Read, Map };

// From now on, a mapped file that another program cuts short ends the process at once, with
// status 1 and one line on standard error: `prefix`, then "cannot open NAME: it became shorter
// while it was read" (as the command line says it: only it maps files). A read of a lost page
// (SIGBUS) and a system call given one (EFAULT) cannot be recovered from part way through an
// operation; what the process was writing is an unnamed file that goes with it, and nothing has
// been renamed into place. Without this, a lost page ends the process by SIGBUS.
void endWhenAMappedFileShrinks(const std::string& prefix);

// Gives back the pages of a span of a mapped file that the process no longer needs, such as an
// entry whose sound a command has replaced in memory: they stop counting against its memory and
// are read from the file again if touched. A span of anything else is left as it is.
void releaseMappedPages(const std::uint8_t* bytes, std::size_t size);
// Maps in at once the pages of a span of a mapped file that is about to be read through, such as
// an entry about to be written out: one call, where touching them would fault page by page. A
// span of anything else is left as it is.
void mapInPages(const std::uint8_t* bytes, std::size_t size);
// Whether every page of a span of a mapped file is in memory, so that reading it costs no reading
// from the disk; false for a span of anything else, or where the system cannot say.
bool inMemory(const std::uint8_t* bytes, std::size_t size);

// Why a whole file was not taken as a whole: it lost bytes while it was read or mapped.
inline constexpr const char* ShrankReason = "it became shorter while it was read";
// How the failure to take a whole file is said: "Cannot open NAME: REASON".
std::string cannotOpenText(const std::string& name, const std::string& reason);

// A whole file in one block, with the descriptor it was read through (still open, and locked
// when read for editing). On failure `failure` says why and `reason` says it in words.
struct FileImage {
    FileHandle file;
    std::shared_ptr<std::uint8_t[]> bytes;
    std::int64_t size = 0;
    ReadFailure failure = ReadFailure::None;
    std::string reason;
};

// Opens `path`, never blocking on a FIFO or device, accepts a regular file only, and reads it
// whole into one block. A file larger than `largest` bytes is refused before any allocation.
// For editing, the lock is held on the very file that is at the path once it is taken: a writer
// that renamed a new file over the path in between does not leave us holding the old one.
FileImage readWholeFile(const std::string& path, FileAccess access, std::int64_t largest,
                        FileLoading loading = FileLoading::Read);

// Opens an existing file for reading, never blocking on a FIFO or device. Anything but a regular
// file, or a file that cannot be opened, raises the failure "Cannot open file NAME" that a WAV
// file gets, with the reason.
FileHandle openInputFile(const std::string& path);

// True when another editor holds the file's lock. The caller's own locked files count too.
bool isHeldByAnEditor(const std::string& path);

// Reads up to `size` bytes from the current position, continuing after short reads and
// interruptions. Returns how many were read, or -1 on a read error.
std::int64_t readFully(const FileHandle& file, void* buffer, std::size_t size);

// Writes all bytes, continuing after partial writes and interruptions. False on any shortfall.
bool writeFully(const FileHandle& file, const void* data, std::size_t size);
// The same past the page cache, where the file system takes such writes: the kernel neither copies
// the bytes into newly cleared cache pages nor keeps them there. For large files written once that
// no one reads soon. The bytes go through an aligned buffer of our own; the end of a block, and
// whatever the file system refuses, go the ordinary way.
bool writeFullyUncached(const FileHandle& file, const void* data, std::size_t size);
