#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/EntryArguments.h"
#include "cli/Fixing.h"
#include "cli/JudgingOptions.h"
#include "cli/NumberOptions.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

// How high a raise may take a sound's true peak, in dBTP.
const NumberRange Ceilings {.lowest = -20, .highest = 0, .unit = "dBTP"};

struct FixCommandOptions : FixOptions {
    std::vector<std::string> indexes; // INDEX...: the entries to repair; none: those flagged
    LoudnessTarget givenTarget;
    CLI::Option* targetOption = nullptr;
};

Outcome fixEntries(FixCommandOptions& options)
{
    options.chosen = entryIndexArguments(options.indexes);
    if (options.targetOption->count())
        options.target = options.givenTarget;
    // No repair named: all three.
    if (!options.loudness && !options.dc && !options.trim)
        options.loudness = options.dc = options.trim = true;
    return fixArchive(options);
}

} // namespace

Command addFixCommand(CLI::App& app)
{
    auto options = std::make_shared<FixCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "fix", "Repair what check --audio flags: loudness by gain, a DC offset, silence at either end; save");
    Command fix {command, [options] { return fixEntries(*options); }, {}};
    fix.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    command->add_option("INDEX", options->indexes, "the entries to repair, " + entryRange() + "; those flagged unless given")
        ->expected(0, -1);
    addSaveOptions(*command, *options, "what would be repaired, with the figures");
    command->add_flag("--loudness", options->loudness, "bring loudness to the target by gain alone");
    command->add_flag("--dc", options->dc, "remove each channel's DC offset");
    command->add_flag("--trim", options->trim, "trim silence before and after a sound down to 10 ms");
    addValueOption(*command, "--against", options->against, "ARCHIVE",
                   "repair the entries that differ from ARCHIVE, the base, against the entry each replaces");
    options->targetOption = addLoudnessTargetOption(*command, options->givenTarget,
                                                    "median unless given, or with --against replaced");
    addNumberOption(*command, "--ceiling", options->ceiling, Ceilings, "DBTP",
                    "the highest true peak a raise may reach, " + Ceilings.words() + "; -1 unless given");
    addJudgingOptions(*command, options->rules, fix.rules, "repair");
    addQuietOption(*command);
    addExamples(*command, {"fix modded.drs --dry-run                             what would be repaired, with the figures",
                           "fix modded.drs --against original.drs --backup       each change against the entry it replaces",
                           "fix modded.drs 17 --loudness --loudness-target -16   one entry to -16 LUFS"});
    return fix;
}
