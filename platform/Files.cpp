#include "platform/Files.h"

#include "platform/Exception.h"
#include "platform/LibrarySilence.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

FileHandle::FileHandle(FileHandle&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

FileHandle::~FileHandle() { close(); }

int FileHandle::release() { return std::exchange(fd, -1); }

void FileHandle::close()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

constexpr std::uintptr_t SmallPage = 4096;
constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;

// Readies a fresh block for a large read: asks for huge pages where whole ones fit, then maps
// every page in one call. Otherwise the read takes a page fault per 4 KiB, which on some
// machines costs more than the copy itself. Only hints: a kernel without them reads as before.
void prepareForRead(std::uint8_t* block, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const auto end = start + size;
    const auto firstHuge = (start + HugePage - 1) & ~(HugePage - 1);
    const auto lastHuge = end & ~(HugePage - 1);
    if (lastHuge > firstHuge)
        ::madvise(reinterpret_cast<void*>(firstHuge), lastHuge - firstHuge, MADV_HUGEPAGE);
    const auto firstPage = (start + SmallPage - 1) & ~(SmallPage - 1);
    const auto lastPage = end & ~(SmallPage - 1);
    if (lastPage > firstPage)
        ::madvise(reinterpret_cast<void*>(firstPage), lastPage - firstPage, MADV_POPULATE_WRITE);
}

// The files mapped now, for the ending of a process whose mapped file shrank: a fixed table, so
// that the signal handler reads it without allocating.
struct Mapping {
    std::atomic<bool> used = false;
    const std::uint8_t* start = nullptr;
    std::size_t length = 0;
    int descriptor = -1;
    std::string said; // the whole line, prefix included
};
// An archive and the files of a patch, a few of each at once.
constexpr std::size_t MostMappings = 512;
Mapping mappings[MostMappings];
std::string shrinkPrefix;
bool endOnShrink = false;

// The mapping that holds `address` and whose file is now shorter than it, if any.
const Mapping* shrunkMappingAt(const void* address)
{
    const auto* at = static_cast<const std::uint8_t*>(address);
    for (const Mapping& mapping : mappings) {
        struct stat info {};
        if (mapping.used && at >= mapping.start && at < mapping.start + mapping.length &&
            ::fstat(mapping.descriptor, &info) == 0 && std::uint64_t(info.st_size) < mapping.length)
            return &mapping;
    }
    return nullptr;
}

[[noreturn]] void endForShrunk(const Mapping& mapping)
{
    // Standard error as the process found it: a library's words may be held back just now.
    [[maybe_unused]] auto written = ::write(ourStandardError(), mapping.said.data(), mapping.said.size());
    ::_exit(1);
}

void onBusError(int, siginfo_t* info, void*)
{
    if (const Mapping* mapping = shrunkMappingAt(info->si_addr))
        endForShrunk(*mapping);
    // Not a page of a shrunk file: the default action, once the faulting access runs again.
    ::signal(SIGBUS, SIG_DFL);
}

// Notes a new mapping of `path` for the ending above; returns its slot, or nothing when full.
Mapping* noteMapping(const std::uint8_t* start, std::size_t length, int descriptor, const std::string& path)
{
    for (Mapping& mapping : mappings) {
        if (mapping.used)
            continue;
        mapping.start = start;
        mapping.length = length;
        mapping.descriptor = descriptor;
        mapping.said = shrinkPrefix + "cannot open " + path + ": " + ShrankReason + "\n";
        mapping.used = true;
        return &mapping;
    }
    return nullptr;
}

FileImage failed(ReadFailure failure, std::string reason)
{
    FileImage image;
    image.failure = failure;
    image.reason = std::move(reason);
    return image;
}

// True when the open file is still the one at `path`: same device, same inode.
bool isFileAtPath(const FileHandle& file, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(file.descriptor(), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// How often an edit open tries again when the file at the path is replaced while it takes the
// lock: only a string of other writers' saves, each in that instant, can use them all up.
constexpr int LockAttempts = 100;

} // namespace

namespace {

// The first half of a whole-file read: opens `path` as `access` asks, the lock taken for an edit
// on the very file that is at the path, and refuses anything but a regular file of at most
// `largest` bytes. `image` holds the open file and its size; false with the failure set otherwise.
bool openForWholeRead(const std::string& path, FileAccess access, std::int64_t largest, FileImage& image)
{
    // O_NONBLOCK keeps a FIFO or device from blocking the open; regular files ignore it.
    const int flags = (access == FileAccess::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    auto refuse = [&image](ReadFailure failure, std::string reason) {
        image = failed(failure, std::move(reason));
        return false;
    };
    struct stat info {};
    for (int attempt = 1;; ++attempt) {
        image.file = FileHandle(::open(path.c_str(), flags));
        if (!image.file.isOpen())
            return refuse(ReadFailure::CannotOpen, std::strerror(errno));
        if (::fstat(image.file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
            return refuse(ReadFailure::NotRegular, "it is not a regular file");
        if (access == FileAccess::Read)
            break;
        if (access == FileAccess::Trial) {
            if (isHeldByAnEditor(path))
                return refuse(ReadFailure::HeldByEditor, "another editor has it open");
            break;
        }
        if (::flock(image.file.descriptor(), LOCK_EX | LOCK_NB) != 0)
            return refuse(errno == EWOULDBLOCK ? ReadFailure::HeldByEditor : ReadFailure::CannotOpen,
                          errno == EWOULDBLOCK ? "another editor has it open" : std::strerror(errno));
        // A save renames a new file over the path; one that did so between our open and our
        // lock has left us the old file, which nobody will see again.
        if (isFileAtPath(image.file, path))
            break;
        if (attempt == LockAttempts)
            return refuse(ReadFailure::CannotOpen, "it keeps being replaced while it is opened");
    }
    if (::fstat(image.file.descriptor(), &info) != 0)
        return refuse(ReadFailure::CannotOpen, std::strerror(errno));
    if (info.st_size > largest)
        return refuse(ReadFailure::TooLarge, "it is too large");
    image.size = info.st_size;
    return true;
}

// The second half: the open file's bytes, mapped or read into a block of their own.
FileImage takeBytes(FileImage image, const std::string& path, FileLoading loading)
{
    if (loading == FileLoading::Map && image.size > 0) {
        const auto length = static_cast<std::size_t>(image.size);
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, image.file.descriptor(), 0);
        if (mapped == MAP_FAILED)
            return failed(ReadFailure::CannotOpen, std::strerror(errno));
        // The mapping keeps a descriptor of its own, for the ending above to look at the file
        // however long the caller keeps the image's.
        const int watched = ::fcntl(image.file.descriptor(), F_DUPFD_CLOEXEC, 0);
        Mapping* noted = watched < 0 ? nullptr : noteMapping(static_cast<std::uint8_t*>(mapped), length, watched, path);
        image.bytes = std::shared_ptr<std::uint8_t[]>(static_cast<std::uint8_t*>(mapped), [length, noted, watched](std::uint8_t* at) {
            if (noted)
                noted->used = false;
            if (watched >= 0)
                ::close(watched);
            ::munmap(at, length);
        });
        return image;
    }
    try {
        image.bytes = std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(image.size));
    } catch (const std::bad_alloc&) {
        return failed(ReadFailure::NoMemory, "there is not enough memory to load it");
    }
    prepareForRead(image.bytes.get(), static_cast<std::size_t>(image.size));
    const std::int64_t read = readFully(image.file, image.bytes.get(), static_cast<std::size_t>(image.size));
    if (read != image.size)
        return failed(ReadFailure::ReadError, read < 0 ? std::strerror(errno) : ShrankReason);
    return image;
}

} // namespace

FileImage readWholeFile(const std::string& path, FileAccess access, std::int64_t largest, FileLoading loading)
{
    FileImage image;
    if (!openForWholeRead(path, access, largest, image))
        return image;
    return takeBytes(std::move(image), path, loading);
}

std::string cannotOpenText(const std::string& name, const std::string& reason) { return "Cannot open " + name + ": " + reason; }

FileHandle openInputFile(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen())
        throw Exception("Cannot open file " + path, std::strerror(errno));
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Exception("Cannot open file " + path + ": it is not a regular file", "it is not a regular file");
    // Reads from here on may block as reads of a file do.
    ::fcntl(file.descriptor(), F_SETFL, 0);
    return file;
}

bool isHeldByAnEditor(const std::string& path)
{
    FileHandle probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!probe.isOpen())
        return false;
    return ::flock(probe.descriptor(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool isSameFile(const std::string& path, const std::string& other)
{
    struct stat one {}, two {};
    return ::stat(path.c_str(), &one) == 0 && ::stat(other.c_str(), &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

std::string resolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT)
        return {}; // a dangling link, or a path that cannot be looked into
    if (!path.empty() && path.front() == '/')
        return path;
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) + "/" + path : std::string();
}

std::int64_t readFully(const FileHandle& file, void* buffer, std::size_t size)
{
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(file.descriptor(), at + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

namespace {

bool isMapped(const std::uint8_t* bytes, std::size_t size)
{
    return std::any_of(std::begin(mappings), std::end(mappings), [&](const Mapping& mapping) {
        return mapping.used && bytes >= mapping.start && bytes + size <= mapping.start + mapping.length;
    });
}

} // namespace

void releaseMappedPages(const std::uint8_t* bytes, std::size_t size)
{
    // Only a read-only private mapping may drop its pages: they hold nothing but the file's bytes.
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    const auto firstPage = (start + SmallPage - 1) & ~(SmallPage - 1);
    const auto lastPage = (start + size) & ~(SmallPage - 1);
    if (lastPage > firstPage && isMapped(bytes, size))
        ::madvise(reinterpret_cast<void*>(firstPage), lastPage - firstPage, MADV_DONTNEED);
}

namespace {

// From the start of the page a span begins in to the span's end, as mincore and madvise take it.
struct TouchedPages {
    void* start;
    std::size_t length;
};
TouchedPages pagesTouched(const std::uint8_t* bytes, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(bytes) & ~(SmallPage - 1);
    return {reinterpret_cast<void*>(start), reinterpret_cast<std::uintptr_t>(bytes) + size - start};
}

} // namespace

bool inMemory(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0 || !isMapped(bytes, size))
        return false;
    const TouchedPages pages = pagesTouched(bytes, size);
    std::vector<unsigned char> resident((pages.length + SmallPage - 1) / SmallPage);
    if (::mincore(pages.start, pages.length, resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char page) { return (page & 1) != 0; });
}

void mapInPages(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0 || !isMapped(bytes, size))
        return;
    const TouchedPages pages = pagesTouched(bytes, size);
    ::madvise(pages.start, pages.length, MADV_POPULATE_READ);
}

void endWhenAMappedFileShrinks(const std::string& prefix)
{
    shrinkPrefix = prefix;
    endOnShrink = true;
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

bool writeFully(const FileHandle& file, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(file.descriptor(), at + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        // The bytes lay on a lost page of a mapped file that another program cut short.
        if (put < 0 && errno == EFAULT && endOnShrink)
            if (const Mapping* mapping = shrunkMappingAt(at + done))
                endForShrunk(*mapping);
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

constexpr std::size_t UncachedChunk = 4 << 20;    // copied and written at a time
constexpr std::size_t SmallestUncached = 1 << 20; // a smaller file goes the ordinary way

// The alignment that writes past the page cache need of the buffer and of the file offset, or 0
// where the file system does not say (it may take none).
std::size_t directAlignment(int descriptor)
{
    struct statx info {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) != 0 || (info.stx_mask & STATX_DIOALIGN) == 0 ||
        info.stx_dio_mem_align == 0 || info.stx_dio_offset_align == 0)
        return 0;
    return std::max(info.stx_dio_mem_align, info.stx_dio_offset_align);
}

bool setDirect(int descriptor, bool direct)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, direct ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

// This thread's buffer for writes past the page cache, page-aligned and kept from file to file.
// It is mapped apart from the allocator: freeing a block this large would raise the allocator's
// threshold for mapping blocks of their own, and every thread would then keep what it frees.
void* uncachedBuffer()
{
    struct Buffer {
        void* block = MAP_FAILED;
        ~Buffer()
        {
            if (block != MAP_FAILED)
                ::munmap(block, UncachedChunk);
        }
    };
    thread_local Buffer buffer;
    if (buffer.block == MAP_FAILED)
        buffer.block = ::mmap(nullptr, UncachedChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return buffer.block == MAP_FAILED ? nullptr : buffer.block;
}

} // namespace

bool writeFullyUncached(const FileHandle& file, const void* data, std::size_t size)
{
    const int descriptor = file.descriptor();
    const auto* bytes = static_cast<const char*>(data);
    const std::size_t alignment = size >= SmallestUncached ? directAlignment(descriptor) : 0;
    const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
    void* buffer = alignment > 0 ? uncachedBuffer() : nullptr;
    if (!buffer || std::size_t(::sysconf(_SC_PAGESIZE)) % alignment != 0 || start < 0 || start % off_t(alignment) != 0 ||
        !setDirect(descriptor, true))
        return writeFully(file, data, size);
    const std::size_t whole = size / alignment * alignment;
    for (std::size_t done = 0; done < whole;) {
        const std::size_t chunk = std::min(UncachedChunk, whole - done);
        std::memcpy(buffer, bytes + done, chunk);
        const ssize_t put = ::write(descriptor, buffer, chunk);
        if (put < 0 && errno == EINTR)
            continue;
        if (put != static_cast<ssize_t>(chunk))
            break;
        done += chunk;
    }
    // The rest, the end of a block and whatever the file system refused or cut short, goes the
    // ordinary way from where the file now ends; a real failure fails there again, with its reason.
    const off_t end = ::lseek(descriptor, 0, SEEK_CUR);
    if (!setDirect(descriptor, false) || end < start)
        return false;
    const auto written = static_cast<std::size_t>(end - start);
    return writeFully(file, bytes + written, size - written);
}
