/*
 * Adds the extract command, which copies entries of an archive out to files in a folder.
 * addExtractCommand binds the arguments to a shared ExtractOptions; when the command runs,
 * extractArchive settles the set of entries, loads the archive and passes the entries through
 * entryFiles to writeFolder.
 */
#include "archive/DRS.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/EntryArguments.h"
#include "edit/EntryFiles.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <set>

namespace {

struct ExtractOptions {
    std::string archive;
    std::string folder;
    std::string only; // "3,17,40-45"; empty: every entry
    bool force = false;
};

Outcome extractArchive(const ExtractOptions& options, bool onlyGiven)
{
    // Whether --only was given decides, not whether its text is empty, so an empty list goes to
    // parseEntrySelection instead of meaning every entry. The set drops repeats: "3,3,5-6" gives 3
    // entries, which is also the total that the progress counts to.
    std::set<int> chosen;
    if (onlyGiven)
        chosen = parseEntrySelection(options.only, "--only");
    else
        for (int i = 0; i < DRSEntryCount; ++i)
            chosen.insert(i);

    LoadedArchive archive;
    loadArchive(archive, options.archive, FileAccess::Read);
    Progress progress("extracting", static_cast<long>(chosen.size()), "entries");
    writeFolder(options.folder, entryFiles(archive.archive, chosen), options.force,
                [&](std::size_t written) { progress.step(static_cast<long>(written)); });
    say("extracted " + counted(chosen.size(), "entry", "entries") + " to " + options.folder);
    return Outcome::Done;
}

} // namespace

Command addExtractCommand(CLI::App& app)
{
    // CLI11 fills these fields when it parses, after this function has returned. The lambda's copy
    // of the shared pointer keeps them alive until then.
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "Write each entry's bytes, unchanged, to DIR/NNN.wav");
    CLI::Option* only = addValueOption(*command, "--only", options->only, "LIST",
                                       "the entries to extract, such as 3,17,40-45, 100- or -9");
    Command extract {command, [options, only] { return extractArchive(*options, only->count() > 0); }, {}};
    extract.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    extract.rules.require(command->add_option("DIR", options->folder, "the folder to write into; made when missing"));
    command->add_flag("--force", options->force, "replace files that exist");
    addQuietOption(*command);
    addExamples(*command, {"extract sounds.drs sounds/      sounds/000.wav ... sounds/143.wav",
                           "extract sounds.drs some/ --only 3,17,40-45"});
    return extract;
}
