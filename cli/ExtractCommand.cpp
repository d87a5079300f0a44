#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryNumbers.h"
#include "platform/AtomicFile.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct ExtractOptions {
    std::string archive;
    std::string folder;
    std::optional<std::string> only; // "3,17,40-45"; none: every entry
    bool force = false;
};

// Each file is written whole beside its name and renamed into place: a kill or a full disk
// leaves the old file or none, and a link at the name is replaced, never written through.
void writeEntry(const fs::path& path, const TWAVStream& entry, bool force)
{
    AtomicFileWriter writer(AtomicFileWriter::Links::Replace,
                            force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    if (!writer.begin(path) || !writer.write(entry.Memory(), static_cast<std::size_t>(entry.Size())) ||
        !writer.commit())
        throw Exception("cannot write " + path.string() + ": " + writer.reason());
}

void extractArchive(const ExtractOptions& options)
{
    std::set<int> chosen;
    if (options.only)
        chosen = parseEntrySelection(*options.only, "--only");
    else
        for (int i = 0; i < DRSEntryCount; ++i)
            chosen.insert(i);

    SilentPrompter quiet;
    TDRSObject archive;
    loadArchive(archive, options.archive, FileAccess::Read);

    const fs::path folder = options.folder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw Exception("cannot make the folder " + options.folder + ": " +
                        (error ? error.message() : "a file is in the way"));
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
    say("extracted " + counted(chosen.size(), "entry", "entries") + " to " + options.folder);
}

} // namespace

void addExtractCommand(CLI::App& app)
{
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "Write each entry's bytes, unchanged, to DIR/NNN.wav");
    command->add_option("ARCHIVE", options->archive, "the DRS archive")->required();
    command->add_option("DIR", options->folder, "the folder to write into; made when missing")->required();
    command->add_option("--only", options->only, "the entries to extract, such as 3,17,40-45, 100- or -9");
    command->add_flag("--force", options->force, "replace files that exist");
    command->callback([options] { extractArchive(*options); });
}
