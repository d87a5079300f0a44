/*
 * Puts the replace and import subcommands on the command line and shows what they did. Each
 * callback turns its parsed options into a ReplacementPlan for replaceEntries, except that a patch
 * in a zip file goes through ZipPatch. Either way the outcome is handed to show, which uses the
 * printers here for text or JSON. Those printers reach the plan and the options through pointers,
 * so both must stay alive until show returns.
 */
#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/ConversionOptions.h"
#include "cli/EntryArguments.h"
#include "cli/LoudnessTargetWords.h"
#include "cli/SaveOptions.h"
#include "convert/AudioTypes.h"
#include "edit/Importing.h"
#include "edit/ZipPatch.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

namespace {

struct ImportOptions : ReplaceOptions {
    // May also name a zip file, which importAndShow tells apart.
    std::string folder; // the folder of NNN.wav (NNN.* with --convert) files
};

struct SingleOptions : ReplaceOptions {
    // Kept as text until the command runs, so that 017 can be read as entry 17 and not as octal,
    // which would be 15.
    std::string index; // the entry, in decimal
    std::string file;  // the WAV file, or any audio file with --convert
};

// "FILE", "converted from FILE", ...: where the new bytes came from.
std::string sourceText(const Record& record)
{
    switch (record.how) {
    case Taken::AsIs:
        return record.file + ", as it is";
    case Taken::Converted:
        return "converted from " + record.file;
    case Taken::FromPatch:
        return record.file + ", from the patch";
    default:
        return record.file;
    }
}

// What a patch came to: "; it is the archive the patch was made from (SHA-256 1a2b3c4d5e6f...)".
// Archives are named by their hash, never by the names they had on the patch's maker's disk.
std::string patchText(const Replaced& done)
{
    // Without a patch there is nothing to compare with, and the empty text leaves the saving line
    // as it is.
    if (!done.plan->patch)
        return {};
    // A dry run whose result would differ from the patch's archive reads "; it would be not the
    // archive the patch was made from", followed by the short hash.
    const std::string is = done.options->dryRun ? "; it would be " : "; it is ";
    return is + (done.isPatchedArchive() ? "" : "not ") + "the archive the patch was made from (" +
           shortSha256(done.plan->patch->newSha256) + ")";
}

} // namespace

// The printers of the result, where show finds them.
static void printText(const Replaced& done)
{
    // Comes before the early return below, so ignored files are mentioned even when the patch
    // turns out to be applied already.
    for (const Ignored& file : done.plan->ignored)
        note("ignored " + file.file + ": " + file.reason);
    if (done.nothingToDo()) {
        say("already applied: nothing to do (" + done.saving.target() + " holds every entry of the patch)");
        return;
    }
    for (int index : done.alreadyApplied)
        say(entryLabel(index) + " holds the patch's entry already");
    const std::string verb = done.options->dryRun ? "would replace " : "replaced ";
    for (const Record& record : done.records)
        say(verb + entryNumber(record.index) + ": " + record.before + " -> " + record.after + " (" + sourceText(record) + ")");
    say(done.saving.line(counted(done.records.size(), "entry", "entries") + " replaced", patchText(done)));
}

// Gives null when the sounds did not come from a patch. An empty description or an empty hash of
// the saved archive also becomes null, so a reader never has to treat "" as a special value.
static Json patchJson(const Replaced& done)
{
    if (!done.plan->patch)
        return nullptr;
    const PatchManifest& patch = *done.plan->patch;
    return {{"name", printableText(patchName(patch, done.plan->source))},
            {"description", patch.description.empty() ? Json(nullptr) : Json(printableText(patch.description))},
            {"new", {{"path", printableText(patch.newPath)}, {"sha256", patch.newSha256}}},
            {"result_sha256", done.savedSha256.empty() ? Json(nullptr) : Json(done.savedSha256)},
            {"result_is_new", done.isPatchedArchive()},
            {"already_applied", done.alreadyApplied}};
}

static Json toJson(const Replaced& done)
{
    // The name comes from the plan because replace and import share this printer.
    Json document = jsonDocument(done.plan->command);
    document["dry_run"] = done.options->dryRun;
    document["archive"] = done.saving.archiveBefore();
    document["output"] = done.saving.outputJson(done.written());
    // Set to an array before the loop, so that a run without replacements gives [] rather than
    // leaving the key out.
    document["replaced"] = Json::array();
    for (const Record& record : done.records)
        document["replaced"].push_back({{"index", record.index},
                                        {"file", printableText(record.file)},
                                        {"taken", takenName(record.how)},
                                        {"old", record.oldEntry},
                                        {"new", record.newEntry}});
    document["ignored"] = Json::array();
    for (const Ignored& file : done.plan->ignored)
        document["ignored"].push_back({{"file", printableText(file.file)}, {"reason", file.reason}});
    document["patch"] = patchJson(done);
    addWarnings(document);
    return document;
}

namespace {

// Replaces and shows what was done, as text or JSON.
Outcome replaceAndShow(const ReplacementPlan& plan, const ReplaceOptions& options)
{
    const ConsoleListener console;
    // The result is a temporary that lives until show returns. plan and options are references to
    // objects the caller holds at least as long, even when the plan is itself a temporary in the
    // call.
    show(replaceEntries(plan, options, console.listener()), options.json);
    return Outcome::Done;
}

// The options replace and import share: where to save, how to take files that do not match.
void addSavingOptions(CLI::App& command, Command& described, ReplaceOptions& options)
{
    addSaveOptions(command, options, "what would be replaced, with the sizes");
    command.add_flag("--strict", options.strict, "refuse what would otherwise be a warning");
    // Kept in a variable because the rules below refer to it: --as-is excludes it, and the
    // loudness and format options depend on it.
    CLI::Option* convert =
        command.add_flag("--convert", options.convert,
                         "convert any audio file (" + audioTypesInWords() + ") to its entry's format");
    described.rules.excludes(command.add_flag("--as-is", options.asIs, "take a WAV file that is not plain PCM as it is"),
                             convert);
    CLI::Option* match = command.add_flag("--match-loudness", options.matchLoudness,
                                          "with --convert, give each sound the loudness of the entry it replaces, or "
                                          "of --loudness-target");
    // The needs form a chain: --loudness-target needs --match-loudness, which needs --convert.
    // Giving --loudness-target alone is therefore refused rather than ignored.
    described.rules.needs(match, convert);
    described.rules.needs(addLoudnessTargetOption(command, options.loudnessTarget), match);
    addFormatOptions(command, options.format, described.rules, convert);
    addQuietOption(command);
}

} // namespace

Command addReplaceCommand(CLI::App& app)
{
    // The callback shares ownership, so the fields the parser fills are still there when the
    // command runs, long after this function has returned.
    auto options = std::make_shared<SingleOptions>();
    CLI::App* command = app.add_subcommand("replace", "Put a WAV file in place of one entry, rebuild and save");
    Command replace {command, [options] {
                         // Built inside the callback because index and file are empty until the
                         // command line is parsed. The index is read here, before any archive is
                         // opened.
                         const ReplacementPlan plan {"replace", {{entryIndexArgument(options->index), options->file}}, {}, {}, {}};
                         return replaceAndShow(plan, *options);
                     },
                     {}};
    replace.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    replace.rules.require(
        command->add_option("INDEX", options->index, "the entry, " + entryRange() + " (decimal; 017 is entry 17)"));
    replace.rules.require(command->add_option("FILE", options->file, "the replacement"));
    addSavingOptions(*command, replace, *options);
    addExamples(*command, {"replace sounds.drs 17 door.wav      rebuild and save in place",
                           "replace sounds.drs 17 door.flac --convert --match-loudness -o modded.drs"});
    return replace;
}

namespace {

// import of a folder, or of a patch as one zip file.
Outcome importAndShow(const ImportOptions& options)
{
    std::error_code unseen;
    // Both tests must hold. A folder that happens to be called voices.zip goes the folder's way,
    // and so does a name that does not exist: with an error code given, is_regular_file answers
    // false instead of throwing.
    if (!isZipName(options.folder) || !std::filesystem::is_regular_file(options.folder, unseen))
        return replaceAndShow(importPlan(options.folder, options.convert), options);
    // Given a name so that it lives to the end of the function, past the call that shows the
    // result.
    const ZipPatch zip(options.folder, options.convert);
    const ConsoleListener console;
    show(zip.replace(options, console.listener()), options.json);
    return Outcome::Done;
}

} // namespace

Command addImportCommand(CLI::App& app)
{
    auto options = std::make_shared<ImportOptions>();
    CLI::App* command = app.add_subcommand("import", "Put every DIR/NNN.wav in place of its entry, rebuild and save");
    Command import {command, [options] { return importAndShow(*options); }, {}};
    import.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    import.rules.require(
        command->add_option("DIR", options->folder,
                            "the folder of NNN.wav files, or a patch of diff --extract: its folder or its zip file"));
    addSavingOptions(*command, import, *options);
    // Added here and not in addSavingOptions, since a patch can come in through import but not
    // through replace.
    command->add_flag("--force", options->force,
                      "apply a patch to an archive that holds none of the entries it was made against");
    addExamples(*command, {"import sounds.drs sounds/ -o modded.drs   every sounds/NNN.wav in place of its entry",
                           "import sounds.drs patch/ --dry-run        what a patch would change; writes nothing",
                           "import sounds.drs voices.zip              a patch as one zip file"});
    return import;
}
