#include "platform/AtomicFolder.h"

#include "platform/HiddenNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

AtomicFolderWriter::~AtomicFolderWriter()
{
    std::error_code ignored;
    // Empty before begin has made a folder and again after a commit, so a folder in place is not
    // touched. The error_code overload reports a failed removal without throwing from the
    // destructor.
    if (!building.empty())
        fs::remove_all(building, ignored);
}

bool AtomicFolderWriter::fail(int cause)
{
    error = cause;
    return false;
}

std::string AtomicFolderWriter::reason() const { return std::strerror(error ? error : EIO); }

bool AtomicFolderWriter::folderIsEmpty(const std::string& path) const
{
    std::error_code unreadable;
    // A folder that cannot be read counts as not empty, so Existing::Keep refuses it.
    return fs::is_empty(path, unreadable) && !unreadable;
}

bool AtomicFolderWriter::begin(const std::string& target)
{
    targetPath = target;
    while (targetPath.size() > 1 && targetPath.back() == '/')
        targetPath.pop_back();
    const std::string folder = folderOf(targetPath), name = nameOf(targetPath);
    if (name.empty() || name == "." || name == "..")
        return fail(EINVAL);

    restoreSetAside(targetPath);
    struct stat found {};
    replacing = ::lstat(targetPath.c_str(), &found) == 0;
    if (replacing && !S_ISDIR(found.st_mode) && !S_ISLNK(found.st_mode))
        return fail(ENOTDIR);
    const bool emptyFolder = replacing && S_ISDIR(found.st_mode) && folderIsEmpty(targetPath);
    if (replacing && existing == Existing::Keep && !emptyFolder)
        return fail(EEXIST);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return fail(errno);

    removeLeftovers(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "/" + hiddenName(name);
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            building = candidate;
            buildingLock = FileHandle(::open(building.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!buildingLock.isOpen() || ::flock(buildingLock.descriptor(), LOCK_EX | LOCK_NB) != 0)
                return fail(errno);
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

void restoreSetAside(const std::string& target)
{
    const std::string folder = folderOf(target), name = nameOf(target);
    for (const std::string& aside : asidesOf(folder, name)) {
        struct stat found {};
        if (::lstat(aside.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) || found.st_uid != ::geteuid())
            continue;
        // Nothing at the target's name, and the new folder still hidden: a run was stopped, or
        // failed, between the two renames.
        const bool interrupted = ::lstat(target.c_str(), &found) != 0 && errno == ENOENT && hasHiddenBuild(folder, name);
        if (interrupted && ::rename(aside.c_str(), target.c_str()) == 0)
            continue;
        std::error_code ignored;
        fs::remove_all(aside, ignored);
    }
}

bool AtomicFolderWriter::add(const std::string& name, const void* data, std::size_t size)
{
    const fs::path path = fs::path(building) / name;
    std::error_code made;
    fs::create_directories(path.parent_path(), made);
    if (made)
        return fail(made.value());
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    errno = 0;
    const bool wrote = file.isOpen() && (caching == Caching::Pass ? writeFullyUncached(file, data, size)
                                                                   : writeFully(file, data, size));
    if (!wrote)
        return fail(errno ? errno : ENOSPC);
    // The disk starts on each file as it is written, so the folder's one flush waits for little.
    ::sync_file_range(file.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool AtomicFolderWriter::putInPlace()
{
    const unsigned how = replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, targetPath.c_str(), how) == 0)
        return true;
    if (errno != EINVAL)
        return fail(errno);
    // A file system that cannot exchange or refuse: the older folder steps aside to a hidden name
    // first, and for that moment nothing is at the target's name.
    const std::string aside = folderOf(targetPath) + "/" + asideName(nameOf(targetPath));
    if (replacing && ::rename(targetPath.c_str(), aside.c_str()) != 0)
        return fail(errno);
    struct stat found {};
    if (!replacing && ::lstat(targetPath.c_str(), &found) == 0)
        return fail(EEXIST);
    if (::rename(building.c_str(), targetPath.c_str()) != 0) {
        // The older folder goes back to its name; where even that fails, the new one stays hidden
        // beside it, which tells the next run to put the older one back.
        const int cause = errno;
        if (replacing && ::rename(aside.c_str(), targetPath.c_str()) != 0)
            building.clear();
        return fail(cause);
    }
    if (replacing)
        building = aside;
    return true;
}

bool AtomicFolderWriter::commit()
{
    // One flush of the file system makes every file durable before the folder takes its name.
    if (::syncfs(buildingLock.descriptor()) != 0)
        return fail(errno);
    if (!putInPlace())
        return false;
    // The older folder now has the hidden name: removing it takes only what was replaced, and a
    // removal cut short leaves a leftover for the next sweep.
    std::string older = replacing ? building : std::string();
    building.clear();
    FileHandle parent(::open(folderOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes the rename itself durable. Its result is not checked, since the new folder is already
    // in place.
    if (parent.isOpen())
        ::fsync(parent.descriptor());
    std::error_code ignored;
    // If a link was replaced, remove_all deletes the link and not what it points to.
    if (!older.empty())
        fs::remove_all(older, ignored);
    return true;
}

namespace {

// The first name in `folder` that `replaceable` does not accept, or nothing.
std::optional<std::string> strangerIn(const std::string& folder, const std::function<bool(const std::string&)>& replaceable)
{
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (!replaceable(item.path().filename().string()))
            return item.path().filename().string();
    return std::nullopt;
}

} // namespace

void writeFolderWhole(const std::string& folder, const std::vector<NamedContents>& files,
                      AtomicFolderWriter::Existing existing, const std::function<bool(const std::string& name)>& replaceable,
                      const std::function<void(std::size_t written)>& written)
{
    std::error_code error;
    if (existing == AtomicFolderWriter::Existing::Replace && fs::is_directory(fs::symlink_status(folder, error)))
        if (std::optional<std::string> stranger = strangerIn(folder, replaceable))
            throw AlreadyThere("cannot replace " + folder + ": it holds " + *stranger +
                                   ", which this command did not write (nothing written)",
                               {}, folder);
    AtomicFolderWriter writer(existing, AtomicFolderWriter::Caching::Pass);
    auto failed = [&writer](const std::string& path) {
        throw WriteError("cannot write " + path + ": " + writer.reason(), writer.reason(), path);
    };
    if (!writer.begin(folder)) {
        if (writer.refusedAsExisting())
            throw AlreadyThere(folder + ": already exists (nothing written)", writer.reason(), folder);
        failed(folder);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!writer.add(files[i].name, files[i].data, files[i].size))
            failed((fs::path(folder) / files[i].name).string());
        if (written)
            written(i + 1);
    }
    if (!writer.commit())
        failed(folder);
}
