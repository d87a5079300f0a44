/*
 * Adds the fix command, which repairs loudness, DC offset and silence at the ends of entries, and
 * prints what was done as text or JSON. addFixCommand binds the command line to one shared
 * FixCommandOptions. When the command runs, fixEntries completes those options, calls fixArchive,
 * and hands the resulting Fixed record to show. Both printers read that same record, for a dry run
 * as for a real one, so they decide nothing about the repairs themselves.
 */
#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/EntryArguments.h"
#include "edit/Fixing.h"
#include "cli/JudgingOptions.h"
#include "cli/LoudnessTargetWords.h"
#include "cli/NumberOptions.h"
#include "cli/SaveOptions.h"
#include "facts/Json.h"
#include "judge/Figures.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"
#include "report/JsonReport.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <memory>

namespace {

// How high a raise may take a sound's true peak, in dBTP.
const NumberRange Ceilings {.lowest = -20, .highest = 0, .unit = "dBTP"};

// Deriving from FixOptions lets the whole struct go to fixArchive as it is; the members added here
// hold raw command line input that fixEntries must first carry over into the base. `targetOption`
// is null until addFixCommand sets it, and fixEntries uses it without a test, so it must be set
// before the command can run.
struct FixCommandOptions : FixOptions {
    std::vector<std::string> indexes; // INDEX...: the entries to repair; none: those flagged
    LoudnessTarget givenTarget;
    CLI::Option* targetOption = nullptr;
};

// "+9.5 LU to the archive's median (-18.2 LUFS)", or where the ceiling stopped the raise
// "raised 6.0 LU of 9.5: its true peak would pass -1.0 dBTP".
std::string loudnessText(const Fix& fix, double ceiling)
{
    const RepairPlan& plan = fix.plan;
    if (plan.shortOfTarget())
        return "raised " + fixedText(plan.gain, 1) + " LU of " + fixedText(plan.wantedGain, 1) +
               ": its true peak would pass " + fixedText(ceiling, 1) + " dBTP";
    return luChangeText(plan.gain) + " to " + fix.target;
}

std::string fixText(const Fix& fix, double ceiling)
{
    const RepairPlan& plan = fix.plan;
    // The trims and the DC removal are worded first, then loudness is put in front of them. A gain
    // of exactly 0 adds no loudness words, even where a loudness repair was asked for.
    std::vector<std::string> parts = repairWords(plan.leadingTrimmed, plan.trailingTrimmed, plan.dcRemoved);
    if (plan.gain != 0)
        parts.insert(parts.begin(), loudnessText(fix, ceiling));
    return joined(parts, "; ");
}

} // namespace

// The printers of the result, where show finds them.
static void printText(const Fixed& run)
{
    const FixOptions& options = *run.options;
    // A run without repairs may still save, for which saves() is asked: the line then tells of the
    // copy, and otherwise that nothing was written.
    if (run.fixes.empty()) {
        say("nothing to fix in " + options.archive + (run.saves() ? "; " + run.saving.line("a copy of it") : ": nothing written"));
        return;
    }
    for (const Fix& fix : run.fixes)
        say((options.dryRun ? "would fix " : "fixed ") + entryNumber(fix.index) + ": " + fixText(fix, options.ceiling));
    say(run.saving.line(counted(run.fixes.size(), "entry", "entries") + " fixed"));
}

static Json optionalNumber(const std::optional<double>& value)
{
    // JSON has no infinity or NaN, so a figure that is not finite, such as the loudness of pure
    // silence, becomes null just as a missing one does.
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

static Json fixJson(const Fix& fix)
{
    const RepairPlan& plan = fix.plan;
    // Stays null when no loudness target was requested for this entry, so that a script can tell
    // this from a loudness repair whose gain came out as 0.
    Json loudness = nullptr;
    if (fix.request.loudness)
        loudness = {{"target", printableText(fix.target)},
                    {"target_lufs", *fix.request.loudness},
                    {"before_lufs", optionalNumber(plan.loudnessBefore)},
                    {"after_lufs", optionalNumber(plan.loudnessAfter)},
                    {"gain_db", plan.gain},
                    {"wanted_gain_db", plan.wantedGain}};
    // The plan holds trimmed lengths in seconds and the document gives milliseconds: 0.25 trimmed
    // is written as 250.
    return {{"index", fix.index},
            {"loudness", loudness},
            {"true_peak_after_dbfs", optionalNumber(plan.truePeakAfter)},
            {"dc_removed", plan.dcRemoved},
            {"leading_trimmed_ms", plan.leadingTrimmed * 1000},
            {"trailing_trimmed_ms", plan.trailingTrimmed * 1000},
            {"old", fix.oldEntry},
            {"new", fix.newEntry}};
}

// Keys appear in the order they are assigned here, so moving a line changes the document's layout.
// Like printText, this is a static function outside the unnamed namespace: Fixed is not declared
// in that namespace, so lookup by argument type would not search it.
static Json toJson(const Fixed& run)
{
    const FixOptions& options = *run.options;
    Json document = jsonDocument("fix");
    document["dry_run"] = options.dryRun;
    document["archive"] = run.saving.archiveBefore();
    document["against"] = options.against.empty() ? Json(nullptr) : Json(printableText(options.against));
    document["output"] = run.saving.outputJson(run.written());
    document["fixed"] = Json::array();
    for (const Fix& fix : run.fixes)
        document["fixed"].push_back(fixJson(fix));
    document["left"] = Json::array();
    for (const Left& left : run.left)
        document["left"].push_back({{"index", left.index}, {"reason", printableText(left.reason)}});
    // The flags --allow lets their entries keep, which fix leaves as they are.
    document["allowed"] = Json::array();
    for (const AudioFlag& allowed : run.allowed)
        document["allowed"].push_back(flagJson(allowed));
    addWarnings(document);
    return document;
}

namespace {

Outcome fixEntries(FixCommandOptions& options)
{
    // With no INDEX given there is nothing to convert, and `chosen` stays the empty list that
    // stands for the flagged entries.
    options.chosen = entryIndexArguments(options.indexes);
    // The target is copied only when its option was given. Otherwise `target` stays unset, which
    // is what selects the median or, with --against, the entry replaced; copying a default
    // givenTarget would lose that.
    if (options.targetOption->count())
        options.target = options.givenTarget;
    // No repair named: all three.
    if (!options.loudness && !options.dc && !options.trim)
        options.loudness = options.dc = options.trim = true;
    const ConsoleListener console;
    show(fixArchive(options, console.listener()), options.json);
    return Outcome::Done;
}

} // namespace

Command addFixCommand(CLI::App& app)
{
    // The options must outlive this function, as CLI11 writes to them during parsing and
    // fixEntries changes them afterwards; the lambda shares their ownership.
    auto options = std::make_shared<FixCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "fix", "Repair what check --audio flags: loudness by gain, a DC offset, silence at either end; save");
    Command fix {command, [options] { return fixEntries(*options); }, {}};
    // CLI11 fills positional arguments in the order they are added, so ARCHIVE must come before
    // the open-ended INDEX: in "fix modded.drs 17" the first word is the archive and 17 an entry.
    fix.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    command->add_option("INDEX", options->indexes, "the entries to repair, " + entryRange() + "; those flagged unless given")
        ->expected(0, -1);
    addSaveOptions(*command, *options, "what would be repaired, with the figures");
    command->add_flag("--loudness", options->loudness, "bring loudness to the target by gain alone");
    command->add_flag("--dc", options->dc, "remove each channel's DC offset");
    command->add_flag("--trim", options->trim, "trim silence before and after a sound down to 10 ms");
    addValueOption(*command, "--against", options->against, "ARCHIVE",
                   "repair the entries that differ from ARCHIVE, the base, against the entry each replaces");
    // The option itself is kept, not just its value, because fixEntries has to ask whether it was
    // given.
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
