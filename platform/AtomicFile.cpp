#include "platform/AtomicFile.h"

#include "platform/HiddenNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The failure of a target that exists but is no regular file, which has no errno of its own.
constexpr int NotRegularFile = -1;

// True when this user could open the existing file for writing and it is not marked read-only
// (no write bit at all), which holds even for a user whom the permissions do not bind.
bool mayReplace(const std::string& path, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    FileHandle probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return probe.isOpen();
}

// True when a new file can be made in the folder: this user may write and search it, and it is
// on a file system mounted for writing.
bool canMakeFileIn(const std::string& folder)
{
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Copies the whole of one open file into another: in the kernel where it can, and by reading and
// writing where it cannot, as between some file systems.
bool copyContents(const FileHandle& from, const FileHandle& to, off_t size)
{
    for (off_t left = size; left > 0;) {
        const ssize_t copied = ::copy_file_range(from.descriptor(), nullptr, to.descriptor(), nullptr,
                                                 static_cast<std::size_t>(left), 0);
        if (copied > 0) {
            left -= copied;
            continue;
        }
        if (copied == 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
            if (copied == 0)
                errno = ENOSPC;
            return false;
        }
        // The kernel will not copy between these two: the rest goes through a buffer.
        char buffer[1 << 16];
        for (;;) {
            const std::int64_t got = readFully(from, buffer, sizeof buffer);
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            errno = 0;
            if (!writeFully(to, buffer, static_cast<std::size_t>(got))) {
                if (errno == 0)
                    errno = ENOSPC;
                return false;
            }
        }
    }
    return true;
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
    if (!committed && !temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
}

bool AtomicFileWriter::fail(int cause)
{
    error = cause;
    return false;
}

bool AtomicFileWriter::failBackup(int cause)
{
    failedAtBackup = true;
    return fail(cause);
}

std::string AtomicFileWriter::reason() const
{
    if (error == NotRegularFile)
        return "it is not a regular file";
    // A write that takes no byte sets no errno: that is a full disk.
    return std::strerror(error ? error : ENOSPC);
}

void AtomicFileWriter::raise() const
{
    const std::string& path = failedAtBackup ? backupPath : named;
    if (error == EEXIST && !failedAtBackup)
        throw AlreadyThere(path + ": already exists", reason(), path);
    throw WriteError("cannot write " + path + ": " + reason(), reason(), path);
}

bool AtomicFileWriter::check(const std::string& target)
{
    named = target;
    targetPath = links == Links::Follow ? resolvedPath(target) : resolvedPath(folderOf(target)) + "/" + nameOf(target);
    if (targetPath.empty() || targetPath.back() == '/')
        return fail(ENOENT);

    // With links followed the path is resolved already, so only a link to be replaced is seen here.
    const bool exists = ::lstat(targetPath.c_str(), &replaced) == 0;
    if (exists && existing == Existing::Keep)
        return fail(EEXIST);
    replacing = exists && !S_ISLNK(replaced.st_mode);
    if (replacing && S_ISDIR(replaced.st_mode))
        return fail(EISDIR);
    if (replacing && !S_ISREG(replaced.st_mode))
        return fail(NotRegularFile);
    if (replacing && !mayReplace(targetPath, replaced))
        return fail(errno);
    if (!canMakeFileIn(folderOf(targetPath)))
        return fail(errno);
    return backupPath.empty() || checkBackup();
}

// The backup takes the place of whatever is at its name, as a target does: a folder or a file
// this user may not replace is refused before anything is written.
bool AtomicFileWriter::checkBackup()
{
    struct stat found {};
    if (::lstat(backupPath.c_str(), &found) == 0 && !S_ISLNK(found.st_mode)) {
        if (S_ISDIR(found.st_mode))
            return failBackup(EISDIR);
        if (!S_ISREG(found.st_mode))
            return failBackup(NotRegularFile);
        if (!mayReplace(backupPath, found))
            return failBackup(errno);
    }
    return canMakeFileIn(folderOf(backupPath)) || failBackup(errno);
}

bool AtomicFileWriter::begin(const std::string& target)
{
    if (!check(target))
        return false;
    const std::string folder = folderOf(targetPath);
    // A new file gets what the process's umask leaves of 0666, as the kernel applies it when the
    // file is made; a replacement is private until it takes the replaced file's bits below.
    const mode_t mode = replacing ? 0600 : 0666;

    if (sweep)
        removeLeftovers(folder);
    if (!backupPath.empty())
        removeLeftovers(folderOf(backupPath), {nameOf(backupPath)}, true);
    if (!createUnnamed(folder, mode) && !createNamed(folder, mode))
        return false;

    int fd = temporary.descriptor();
    // The owner and group are kept where this user may set them (root always may); a failure
    // leaves the new file this user's, as any new file would be.
    if (replacing && (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()))
        [[maybe_unused]] int kept = ::fchown(fd, replaced.st_uid, replaced.st_gid);
    // Nobody else knows the file yet, so its lock is taken at once: once renamed it is a held
    // archive, and its lock never lapses.
    if ((replacing && ::fchmod(fd, replaced.st_mode & 07777) != 0) || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    return true;
}

bool AtomicFileWriter::createUnnamed(const std::string& folder, unsigned mode)
{
    // An unnamed file is named later through /proc; without it (a container, a chroot) the
    // named file is the only way.
    if (::access("/proc/self/fd", X_OK) != 0)
        return false;
    temporary = FileHandle(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    return temporary.isOpen();
}

bool AtomicFileWriter::createNamed(const std::string& folder, unsigned mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/" + hiddenName(nameOf(targetPath));
        temporary = FileHandle(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (temporary.isOpen()) {
            temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool AtomicFileWriter::write(const void* data, std::size_t size)
{
    errno = 0;
    if (!temporary.isOpen())
        return false;
    if (!writeFully(temporary, data, size))
        return fail(errno);
    written += std::int64_t(size);
    startWriteback(false);
    return true;
}

// The disk writes while the rest is copied, and the flush that makes the file durable waits for
// the last stretch only. A hint: where the file system takes none, the flush does it all.
void AtomicFileWriter::startWriteback(bool whole)
{
    constexpr std::int64_t Stretch = 8 << 20;
    const std::int64_t waiting = written - writtenBack;
    if (waiting == 0 || (!whole && waiting < Stretch))
        return;
    ::sync_file_range(temporary.descriptor(), writtenBack, waiting, SYNC_FILE_RANGE_WRITE);
    writtenBack = written;
}

// Links the unnamed file under a fresh hidden name beside the target, for the rename.
bool AtomicFileWriter::giveName()
{
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.descriptor());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folderOf(targetPath) + "/" + hiddenName(nameOf(targetPath));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

// A hard link of the file at the target's name, or where the file system has none a copy,
// flushed, under a hidden name beside the backup, then renamed to it: a backup is either the
// whole previous file or not there yet.
bool AtomicFileWriter::backUpTarget()
{
    // A backup that is the very file already (a save that changed nothing) stays as it is: a
    // rename between two names of one file would do nothing and leave the new name behind.
    struct stat current {}, kept {};
    if (::stat(targetPath.c_str(), &current) == 0 && ::stat(backupPath.c_str(), &kept) == 0 &&
        current.st_dev == kept.st_dev && current.st_ino == kept.st_ino)
        return true;
    const std::string temporaryBackup = folderOf(backupPath) + "/" + hiddenName(nameOf(backupPath));
    if (::link(targetPath.c_str(), temporaryBackup.c_str()) != 0) {
        FileHandle from(::open(targetPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (!from.isOpen() || ::fstat(from.descriptor(), &info) != 0)
            return failBackup(errno);
        FileHandle to(::open(temporaryBackup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
        if (!to.isOpen())
            return failBackup(errno);
        if (!copyContents(from, to, info.st_size) || ::fsync(to.descriptor()) != 0) {
            const int cause = errno;
            ::unlink(temporaryBackup.c_str());
            return failBackup(cause);
        }
    }
    if (::rename(temporaryBackup.c_str(), backupPath.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temporaryBackup.c_str());
        return failBackup(cause);
    }
    madeBackup = true;
    return true;
}

bool AtomicFileWriter::moveIntoPlace()
{
    if (existing == Existing::Replace)
        return ::rename(temporaryPath.c_str(), targetPath.c_str()) == 0 || fail(errno);
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot refuse to replace gets the plain rename after one more look.
    struct stat found {};
    if (errno != EINVAL || ::lstat(targetPath.c_str(), &found) == 0)
        return fail(errno == EINVAL ? EEXIST : errno);
    return ::rename(temporaryPath.c_str(), targetPath.c_str()) == 0 || fail(errno);
}

bool AtomicFileWriter::commit()
{
    if (!temporary.isOpen())
        return false;
    if (::fsync(temporary.descriptor()) != 0)
        return fail(errno);
    if (!stage() || !putInPlace())
        return false;
    syncFolder(folderOf(targetPath));
    return true;
}

bool AtomicFileWriter::stage() { return temporary.isOpen() && (!temporaryPath.empty() || giveName()); }

bool AtomicFileWriter::putInPlace()
{
    if (!backupPath.empty() && !backUpTarget())
        return false;
    if (!moveIntoPlace())
        return false;
    committed = true;
    return true;
}

FileHandle AtomicFileWriter::release() { return std::move(temporary); }

void writeFilesTogether(const std::string& folder, const std::vector<NamedContents>& files,
                        AtomicFileWriter::Existing existing, const std::function<void(std::size_t written)>& written)
{
    auto pathOf = [&folder](const NamedContents& file) {
        return folder.ends_with('/') ? folder + file.name : folder + "/" + file.name;
    };
    // One sweep of the folder for the leftovers of all the files, not one for each.
    removeLeftovers(resolvedPath(folder));
    std::vector<std::unique_ptr<AtomicFileWriter>> writers;
    for (const NamedContents& file : files) {
        const std::string path = pathOf(file);
        auto writer = std::make_unique<AtomicFileWriter>(AtomicFileWriter::Links::Replace, existing);
        writer->leaveLeftoversToCaller();
        if (!writer->begin(path) || !writer->write(file.data, file.size))
            writer->raise();
        writer->startWriteback(true);
        writers.push_back(std::move(writer));
        if (written)
            written(writers.size());
    }
    // One flush of the whole file system makes every new file durable before any takes a name:
    // until then they are unnamed, and a process that ends leaves none of them behind.
    if (!writers.empty() && ::syncfs(writers.front()->file().descriptor()) != 0)
        throw WriteError("cannot write " + folder + ": " + std::strerror(errno), std::strerror(errno), folder);
    for (const std::unique_ptr<AtomicFileWriter>& writer : writers)
        if (!writer->stage() || !writer->putInPlace())
            writer->raise();
    syncFolder(folder);
}
