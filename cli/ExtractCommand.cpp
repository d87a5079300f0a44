#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryArguments.h"
#include "cli/EntryFiles.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <set>

namespace {

struct ExtractOptions {
    std::string archive;
    std::string folder;
    std::optional<std::string> only; // "3,17,40-45"; none: every entry
    bool force = false;
};

Outcome extractArchive(const ExtractOptions& options)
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

    Progress progress("extracting", static_cast<long>(chosen.size()), "entries");
    writeFolder(options.folder, entryFiles(archive, chosen), options.force,
                [&](std::size_t written) { progress.step(static_cast<long>(written)); });
    say("extracted " + counted(chosen.size(), "entry", "entries") + " to " + options.folder);
    return Outcome::Done;
}

} // namespace

Command addExtractCommand(CLI::App& app)
{
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "Write each entry's bytes, unchanged, to DIR/NNN.wav");
    command->add_option("ARCHIVE", options->archive, "the DRS archive")->required();
    command->add_option("DIR", options->folder, "the folder to write into; made when missing")->required();
    command->add_option("--only", options->only, "the entries to extract, such as 3,17,40-45, 100- or -9")
        ->type_name("LIST");
    command->add_flag("--force", options->force, "replace files that exist");
    addQuietOption(*command);
    return {command, [options] { return extractArchive(*options); }};
}
