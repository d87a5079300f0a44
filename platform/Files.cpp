#include "platform/Files.h"

#include "platform/Exception.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

void FileHandle::close()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

std::string cannotOpenMessage(const std::string& fileName, const std::string& reason)
{
    return "Cannot open " + fileName + ": " + reason;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

FileHandle openForEditing(const std::string& path)
{
    // O_NONBLOCK keeps a device or FIFO from blocking the open; regular files ignore it.
    FileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen())
        throw Exception(cannotOpenMessage(path, std::strerror(errno)));
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Exception(cannotOpenMessage(path, "it is not a regular file"));
    if (::flock(file.descriptor(), LOCK_EX | LOCK_NB) != 0) {
        throw Exception(cannotOpenMessage(
            path, errno == EWOULDBLOCK ? "another editor has it open" : std::strerror(errno)));
    }
    return file;
}

FileHandle openForReading(const std::string& path)
{
    return FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

bool isHeldByAnEditor(const std::string& path)
{
    FileHandle probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!probe.isOpen())
        return false;
    return ::flock(probe.descriptor(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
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

std::int64_t fileSize(const FileHandle& file)
{
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0)
        return -1;
    return info.st_size;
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

bool writeFully(const FileHandle& file, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(file.descriptor(), at + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the folder durable. A folder that cannot be flushed does not undo the rename.
void syncFolder(const std::string& folder)
{
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        ::fsync(dir.descriptor());
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    if (temporary.isOpen() && !committed)
        ::unlink(temporaryPath.c_str());
}

bool AtomicFileWriter::begin(const std::string& target)
{
    targetPath = resolvedPath(target);
    if (targetPath.empty())
        return false;

    mode_t mode = 0;
    struct stat info {};
    if (::stat(targetPath.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return false;
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    auto slash = targetPath.rfind('/');
    std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    std::string pattern = folderOf(targetPath) + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    temporary = FileHandle(fd);
    temporaryPath = pattern;
    // Nobody else knows the file yet, so its lock is taken at once: once renamed it is a held archive.
    return ::fchmod(fd, mode) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool AtomicFileWriter::write(const void* data, std::size_t size)
{
    return temporary.isOpen() && writeFully(temporary, data, size);
}

bool AtomicFileWriter::commit()
{
    if (!temporary.isOpen() || ::fsync(temporary.descriptor()) != 0)
        return false;
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0)
        return false;
    committed = true;
    syncFolder(folderOf(targetPath));
    return true;
}

FileHandle AtomicFileWriter::release() { return std::move(temporary); }
