#include "cli/EntryFiles.h"

#include "cli/EntryNumbers.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void writeEntryFiles(const TDRSObject& archive, const std::set<int>& chosen, const std::string& folder, bool force,
                     const std::function<void(int written)>& written)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw Exception("cannot make the folder " + folder + ": " + (error ? error.message() : "a file is in the way"));
    if (!force)
        for (int index : chosen)
            if (fs::exists(fs::symlink_status(fs::path(folder) / entryFileName(index))))
                throw Exception((fs::path(folder) / entryFileName(index)).string() + ": already exists (--force overwrites it)");

    int done = 0;
    for (int index : chosen) {
        const fs::path path = fs::path(folder) / entryFileName(index);
        const TWAVStream& entry = *archive.Sounds(index);
        AtomicFileWriter writer(AtomicFileWriter::Links::Replace,
                                force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
        if (!writer.writeWhole(path, entry.Memory(), static_cast<std::size_t>(entry.Size())))
            throw Exception("cannot write " + path.string() + ": " + writer.reason());
        if (written)
            written(++done);
    }
}
