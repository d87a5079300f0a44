/*
 * Turns chosen archive entries into a list of names with their bytes, and writes such lists to
 * disk in two ways. writeFolder puts files into a folder that may hold others, while
 * writeWholeFolder treats the folder itself as the unit that is put in place or replaced. Both
 * refuse what already exists unless `force` is set, and both report failure by throwing Exception.
 */
#include "cli/EntryFiles.h"

#include "archive/EntryNumbers.h"
#include "platform/AtomicFolder.h"
#include "platform/Exception.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

std::vector<NamedContents> entryFiles(const TDRSObject& archive, const std::set<int>& chosen)
{
    std::vector<NamedContents> files;
    for (int index : chosen) {
        // The list is built from what Memory() returns and its length, so keep the archive loaded
        // and unchanged until the files are written.
        const TWAVStream& entry = *archive.Sounds(index);
        files.push_back({entryFileName(index), entry.Memory(), static_cast<std::size_t>(entry.Size())});
    }
    return files;
}

void writeFolder(const std::string& folder, const std::vector<NamedContents>& files, bool force,
                 const std::function<void(std::size_t written)>& written)
{
    std::error_code error;
    fs::create_directories(folder, error);
    // A folder that is already there is no error to create_directories, so an existing one is
    // simply used.
    if (error || !fs::is_directory(folder))
        throw Exception("cannot make the folder " + folder + ": " + (error ? error.message() : "a file is in the way"));
    // All names are checked before the first write, so one clash stops the whole run.
    // symlink_status does not follow links, so a dangling link counts as existing too.
    if (!force)
        for (const NamedContents& file : files)
            if (fs::exists(fs::symlink_status(fs::path(folder) / file.name)))
                throw Exception((fs::path(folder) / file.name).string() + ": already exists (--force overwrites it)");

    const auto existing = force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep;
    if (std::optional<WriteFailure> failure = writeFilesTogether(folder, files, existing, written))
        throw Exception("cannot write " + failure->path + ": " + failure->reason);
}

namespace {

// The first name in `folder` that `ours` does not accept, or nothing.
std::optional<std::string> strangerIn(const std::string& folder, const std::function<bool(const std::string&)>& ours)
{
    // Only the folder's own names are looked at: a subfolder is judged by its name, like a file,
    // and not entered.
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (!ours(item.path().filename().string()))
            return item.path().filename().string();
    return std::nullopt;
}

} // namespace

void writeWholeFolder(const std::string& folder, const std::vector<NamedContents>& files, bool force,
                      const std::function<bool(const std::string& name)>& ours,
                      const std::function<void(std::size_t written)>& written)
{
    std::error_code error;
    if (force && fs::is_directory(fs::symlink_status(folder, error)))
        if (std::optional<std::string> stranger = strangerIn(folder, ours))
            throw Exception("cannot replace " + folder + ": it holds " + *stranger +
                            ", which this command did not write (nothing written)");
    AtomicFolderWriter writer(force ? AtomicFolderWriter::Existing::Replace : AtomicFolderWriter::Existing::Keep);
    if (!writer.begin(folder)) {
        if (writer.refusedAsExisting())
            throw Exception(folder + ": already exists (--force replaces it)");
        throw Exception("cannot write " + folder + ": " + writer.reason());
    }
    // Files are only added here; a failed add throws before commit is reached. The count passed to
    // `written` starts at 1, so the last call gives files.size().
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!writer.add(files[i].name, files[i].data, files[i].size))
            throw Exception("cannot write " + (fs::path(folder) / files[i].name).string() + ": " + writer.reason());
        if (written)
            written(i + 1);
    }
    if (!writer.commit())
        throw Exception("cannot write " + folder + ": " + writer.reason());
}
