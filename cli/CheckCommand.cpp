/*
 * Defines the check command, from its options to its exit outcome. addCheckCommand binds the
 * options to one shared CheckOptions, and the callback in the returned Command passes them to
 * checkArchive once the line has been parsed. That loads the archive for reading, gathers
 * directory and entry problems and, with --audio, has judgeSounds add the sound flags. Everything
 * meets in one Findings, which printText and toJson turn into output and whose found() decides the
 * outcome.
 */
#include "archive/EntryNumbers.h"
#include "facts/ArchiveFindings.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/JudgingOptions.h"
#include "judge/Judge.h"
#include "platform/Words.h"
#include "report/JsonReport.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

// CLI11 writes into these fields while it parses, so the object has to stay at one address from
// addCheckCommand until the command has run.
struct CheckOptions {
    std::string archive;
    bool json = false;
    bool audio = false;  // measure every sound too, and warn of what a reviewer would flag
    bool strict = false; // a warning counts as a problem
    std::string against; // with --audio: judge only the entries that differ from this archive
    JudgingRules rules;
};

// What check found.
struct Findings {
    // Borrowed, like options below: both must outlive the Findings. checkArchive fills the first
    // four members by position, so reordering them means changing its initialiser too.
    const LoadedArchive* loaded;
    std::vector<Finding> problems;
    std::vector<AudioFlag> warnings;
    const CheckOptions* options;
    std::vector<AudioFlag> allowed = {}; // flags --allow lets their entries keep
    std::vector<int> changed = {}; // with --against: the entries that differ from it
    // Two warnings and no problem give false, or true under --strict. Flags in `allowed` have no
    // say here.
    bool found() const { return !problems.empty() || (options->strict && !warnings.empty()); }
};

// Problems and warnings a line each on standard output, then one line for the archive.
void printText(const Findings& findings)
{
    for (const Finding& problem : findings.problems)
        print(problem.line());
    // The line is put together here rather than with AudioFlag::line(), to get the word "warning"
    // between label and text: "entry 017: warning: 12 clipped samples".
    for (const AudioFlag& warning : findings.warnings)
        print(entryLabel(warning.index) + ": warning: " + warning.text);
    for (const AudioFlag& allowed : findings.allowed)
        print(entryLabel(allowed.index) + ": allowed: " + allowed.text);
    const CheckOptions& options = *findings.options;
    // Stays empty without --against. With it, the summary counts against the changed entries
    // alone, as in "2 warnings of 3 entries changed from original.drs".
    const std::string judged = options.against.empty() ? ""
                               : " of " + counted(findings.changed.size(), "entry", "entries") + " changed from " + options.against;
    const std::string allowed = findings.allowed.empty() ? "" : "; " + counted(findings.allowed.size(), "flag", "flags") + " allowed";
    // Allowed flags do not prevent this line; they are counted at its end. Without --audio it
    // makes no statement about flags, since no sound was measured.
    if (findings.problems.empty() && findings.warnings.empty()) {
        say(findings.loaded->path + ": all well: a canonical directory and " + std::to_string(DRSEntryCount) +
            " well-formed PCM WAV entries" + (options.audio ? ", none" + judged + " flagged" + allowed : ""));
        return;
    }
    // Under --strict the line says why the status is 1: the warnings, where there is no problem.
    const std::string status = !options.strict ? "" : findings.problems.empty() ? ": status 1 under --strict" : ": status 1";
    say(findings.loaded->path + ": " + counted(findings.problems.size(), "problem", "problems") +
        (options.audio ? ", " + counted(findings.warnings.size(), "warning", "warnings") + judged + allowed : "") + status);
}

Json toJson(const Findings& findings)
{
    Json document = jsonDocument("check");
    document["archive"] = archiveJson(*findings.loaded);
    // Each list is set to an array before its loop, so that an empty one is written as [] and its
    // key is still there for scripts.
    document["problems"] = Json::array();
    for (const Finding& problem : findings.problems)
        document["problems"].push_back(
            {{"index", problem.index ? Json(*problem.index) : Json(nullptr)}, {"text", problem.text}});
    document["warnings"] = Json::array();
    for (const AudioFlag& warning : findings.warnings)
        document["warnings"].push_back(flagJson(warning));
    document["allowed"] = Json::array();
    for (const AudioFlag& allowed : findings.allowed)
        document["allowed"].push_back(flagJson(allowed));
    // Null means that --against was not given, while an empty array means that it was and no entry
    // differs.
    document["changed"] = nullptr;
    if (!findings.options->against.empty()) {
        document["changed"] = Json::array();
        for (int index : findings.changed) {
            Json flags = Json::array();
            // Repeats the warnings grouped by entry. A changed entry without warnings is listed
            // with empty flags, and allowed flags appear only in the list above.
            for (const AudioFlag& warning : findings.warnings)
                if (warning.index == index)
                    flags.push_back(flagJson(warning));
            document["changed"].push_back({{"index", index}, {"flags", flags}});
        }
    }
    return document;
}

// The warnings of --audio: every entry judged against the archive's median, or with --against
// the entries that differ from it, each against the entry it replaces.
void judgeSounds(const CheckOptions& options, const TDRSObject& archive, Findings& findings)
{
    // The lambda below refers to this object and to the counter, so it must not be kept beyond
    // this call.
    Progress progress("measuring", DRSEntryCount, "entries");
    long done = 0;
    auto measured = [&] { progress.step(++done); };
    if (options.against.empty()) {
        const ArchiveReport judged = judgeArchive(archive, options.rules, measured);
        findings.warnings = judged.flags();
        findings.allowed = judged.allowed();
        return;
    }
    // The base is needed only during the judging: the flags and indexes copied into findings own
    // their data, so it may go when this function returns.
    LoadedArchive base;
    loadArchive(base, options.against, FileAccess::Read);
    // The base comes first and the archive under check second; swapped, the flags would describe
    // the replaced sounds instead of the new ones.
    const JudgedChange judged = judgeChange(base.archive, archive, options.rules, measured);
    findings.warnings = judged.changed.flags();
    findings.allowed = judged.changed.allowed();
    for (const EntryReport& entry : judged.changed.entries)
        findings.changed.push_back(entry.index);
}

// An exception from loading is not caught here. It reaches CommandLine::run, which answers with
// the trouble status because addCheckCommand marks failures as trouble.
Outcome checkArchive(const CheckOptions& options)
{
    LoadedArchive archive;
    loadArchive(archive, options.archive, FileAccess::Read);
    Findings findings {&archive, archiveProblems(archive.archive), {}, &options};
    if (options.audio)
        judgeSounds(options, archive.archive, findings);
    show(findings, options.json);
    return findings.found() ? Outcome::Found : Outcome::Done;
}

} // namespace

Command addCheckCommand(CLI::App& app)
{
    // Parsing and running happen after this function has returned. The callback's copy of the
    // pointer keeps the options alive for both; a local object would leave the CLI11 bindings
    // dangling.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "Check the directory and every entry; status 1 on problems");
    // Status 1 means problems found: an archive that cannot be read is trouble.
    Command check {command, [options] { return checkArchive(*options); }, {}, true};
    check.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    addJsonOption(*command, options->json);
    // The pointer is kept because the options below are tied to this one through rules, which
    // CommandLine::run checks before it runs the command.
    CLI::Option* audio = command->add_flag(
        "--audio", options->audio,
        "measure every sound too and warn of what the report flags: clipping, DC offset, silence and the like");
    check.rules.needs(command->add_flag("--strict", options->strict, "with --audio, a warning counts as a problem"),
                      audio);
    check.rules.needs(addValueOption(*command, "--against", options->against, "ARCHIVE",
                                     "with --audio, judge only the entries that differ from ARCHIVE, the base, each "
                                     "against the entry it replaces"),
                      audio);
    addJudgingOptions(*command, options->rules, check.rules, "warn of", audio);
    addQuietOption(*command);
    addExamples(*command, {"check modded.drs                status 1 with each problem",
                           "check modded.drs --audio --against original.drs --strict   gate a team's changes"});
    return check;
}
