/*
 * Binds the save options to fields of the caller's SaveOptions, which CLI11 fills while it parses,
 * so that object must live until parsing is done.
 */
#include "cli/SaveOptions.h"

#include "cli/CommandOptions.h"

#include <CLI/CLI.hpp>

void addSaveOptions(CLI::App& command, SaveOptions& options, const std::string& whatItDoes)
{
    addValueOption(command, "-o,--output", options.output, "OUT",
                   "save to OUT, a new archive, instead of in place; the archive is only read");
    command.add_flag("--dry-run", options.dryRun, "check everything and say " + whatItDoes + "; write nothing");
    command.add_flag("--backup", options.backup, "keep the archive a save in place replaces as ARCHIVE.bak");
    addJsonOption(command, options.json);
}
