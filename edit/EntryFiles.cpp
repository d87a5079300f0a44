/*
 * Names the bytes of chosen archive entries as files and puts such files on disk, either into a
 * folder that may hold others or as one folder put in place whole. Both ways of writing share one
 * refusal of existing output, so the user reads the same --force message from each.
 */
#include "edit/EntryFiles.h"

#include "archive/EntryNumbers.h"
#include "platform/AtomicFolder.h"
#include "platform/Exception.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void refuseExistingOutput(const std::string& path, bool force)
{
    std::error_code unseen;
    // The status is the link's own, so a link that points to nothing still counts as existing.
    if (!force && fs::exists(fs::symlink_status(path, unseen)))
        throw Exception(path + ": already exists (--force replaces it)", {}, path);
}

std::vector<NamedContents> entryFiles(const TDRSObject& archive, const std::set<int>& chosen)
{
    std::vector<NamedContents> files;
    // A set runs in ascending order without duplicates: 7, 3, 3 gives 003.wav, then 007.wav.
    for (int index : chosen) {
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
    // The second test catches a plain file at that name when no error was reported.
    if (error || !fs::is_directory(folder))
        throw Exception("cannot make the folder " + folder + ": " + (error ? error.message() : "a file is in the way"));
    for (const NamedContents& file : files)
        refuseExistingOutput((fs::path(folder) / file.name).string(), force);

    writeFilesTogether(folder, files, force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep,
                       written);
}

void writeWholeFolder(const std::string& folder, const std::vector<NamedContents>& files, bool force,
                      const std::function<bool(const std::string& name)>& ours,
                      const std::function<void(std::size_t written)>& written)
{
    try {
        writeFolderWhole(folder, files, force ? AtomicFolderWriter::Existing::Replace : AtomicFolderWriter::Existing::Keep,
                         ours, written);
    } catch (const AlreadyThere&) {
        // Without --force, what the user is told is the way to replace it.
        refuseExistingOutput(folder, force);
        // Reached with `force`, or when nothing is at the path any more: the writer's own
        // exception then goes on.
        throw;
    }
}
