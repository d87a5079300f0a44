#include "platform/AtomicFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char NameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 6;

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The hidden name a temporary file of `name` gets: ".NAME." and six letters or digits.
std::string hiddenPrefix(const std::string& name) { return "." + name + "."; }

std::string randomSuffix()
{
    static std::mt19937 generator {std::random_device {}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof NameCharacters - 2);
    std::string suffix;
    for (std::size_t i = 0; i < SuffixLength; ++i)
        suffix += NameCharacters[pick(generator)];
    return suffix;
}

bool isLeftoverName(const std::string& entry, const std::string& prefix)
{
    return entry.size() == prefix.size() + SuffixLength && entry.starts_with(prefix) &&
           entry.find_first_not_of(NameCharacters, prefix.size()) == std::string::npos;
}

// Removes the temporary files of earlier saves of `name` that were killed before they could
// clean up. A save in progress holds its file's lock, so its file is left alone.
void removeLeftovers(const std::string& folder, const std::string& name)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const std::string prefix = hiddenPrefix(name);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isLeftoverName(entry->d_name, prefix))
            continue;
        std::string path = folder + "/" + entry->d_name;
        FileHandle leftover(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
        struct stat info {};
        if (leftover.isOpen() && ::fstat(leftover.descriptor(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(leftover.descriptor(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
    }
    ::closedir(listing);
}

// True when this user could open the existing file for writing and it is not marked read-only
// (no write bit at all), which holds even for a user whom the permissions do not bind.
bool mayReplace(const std::string& path, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0)
        return false;
    FileHandle probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return probe.isOpen();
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

bool AtomicFileWriter::begin(const std::string& target)
{
    targetPath = resolvedPath(target);
    if (targetPath.empty())
        return false;
    const std::string folder = folderOf(targetPath);

    struct stat existing {};
    bool replacing = ::stat(targetPath.c_str(), &existing) == 0;
    if (replacing && (!S_ISREG(existing.st_mode) || !mayReplace(targetPath, existing)))
        return false;
    mode_t mode = 0;
    if (replacing) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    removeLeftovers(folder, nameOf(targetPath));
    if (!createUnnamed(folder, mode) && !createNamed(folder, nameOf(targetPath)))
        return false;

    int fd = temporary.descriptor();
    // The owner and group are kept where this user may set them (root always may); a failure
    // leaves the new file this user's, as any new file would be.
    if (replacing && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        [[maybe_unused]] int kept = ::fchown(fd, existing.st_uid, existing.st_gid);
    // Nobody else knows the file yet, so its lock is taken at once: once renamed it is a held archive.
    return ::fchmod(fd, mode) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool AtomicFileWriter::createUnnamed(const std::string& folder, unsigned mode)
{
    temporary = FileHandle(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    return temporary.isOpen();
}

bool AtomicFileWriter::createNamed(const std::string& folder, const std::string& name)
{
    std::string pattern = folder + "/" + hiddenPrefix(name) + std::string(SuffixLength, 'X');
    temporary = FileHandle(::mkostemp(pattern.data(), O_CLOEXEC));
    if (temporary.isOpen())
        temporaryPath = pattern;
    return temporary.isOpen();
}

bool AtomicFileWriter::write(const void* data, std::size_t size)
{
    return temporary.isOpen() && writeFully(temporary, data, size);
}

// Links the unnamed file under a fresh hidden name beside the target, for the rename.
bool AtomicFileWriter::giveName()
{
    const std::string prefix = folderOf(targetPath) + "/" + hiddenPrefix(nameOf(targetPath));
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.descriptor());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + randomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::commit()
{
    if (!temporary.isOpen() || ::fsync(temporary.descriptor()) != 0)
        return false;
    if (temporaryPath.empty() && !giveName())
        return false;
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0)
        return false;
    committed = true;
    syncFolder(folderOf(targetPath));
    return true;
}

FileHandle AtomicFileWriter::release() { return std::move(temporary); }
