#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

int parseIndex(const std::string& text)
{
    if (std::optional<int> index = parseEntryIndex(text))
        return *index;
    throw UsageError("--only: \"" + text + "\" is not an entry number from 0 to 143");
}

// "3,17,40-45" as the set of those entries.
std::set<int> parseSelection(const std::string& list)
{
    std::set<int> chosen;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t dash = item.find('-');
        int first = parseIndex(item.substr(0, dash));
        int last = dash == std::string::npos ? first : parseIndex(item.substr(dash + 1));
        if (last < first)
            throw UsageError("--only: the range \"" + item + "\" runs backwards");
        for (int i = first; i <= last; ++i)
            chosen.insert(i);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return chosen;
}

void writeEntry(const fs::path& path, const TWAVStream& entry, bool force)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
    FileHandle file(::open(path.c_str(), flags, 0666));
    if (!file.isOpen())
        throw Exception(path.string() + ": cannot be written: " + std::strerror(errno));
    // A write that takes no byte sets no errno; that is a full disk.
    errno = 0;
    if (!writeFully(file, entry.Memory(), static_cast<std::size_t>(entry.Size())))
        throw Exception(path.string() + ": cannot be written: " + std::strerror(errno ? errno : ENOSPC));
}

} // namespace

int extractArchive(const ExtractOptions& options)
{
    std::set<int> chosen;
    if (options.only.empty())
        for (int i = 0; i < DRSEntryCount; ++i)
            chosen.insert(i);
    else
        chosen = parseSelection(options.only);

    SilentPrompter quiet;
    TDRSObject archive;
    archive.OpenReadOnly(options.archive);

    const fs::path folder = options.folder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw Exception(options.folder + ": cannot make the folder: " + (error ? error.message() : "a file is in the way"));
    // Every name is checked before anything is written, so a refusal writes nothing.
    if (!options.force)
        for (int index : chosen)
            if (fs::exists(fs::symlink_status(folder / entryFileName(index))))
                throw Exception((folder / entryFileName(index)).string() + ": already exists (--force overwrites it)");

    Progress progress("extracting", static_cast<int>(chosen.size()));
    int done = 0;
    for (int index : chosen) {
        writeEntry(folder / entryFileName(index), *archive.Sounds(index), options.force);
        progress.step(++done);
    }
    std::printf("extracted %d entries to %s\n", done, options.folder.c_str());
    return 0;
}
