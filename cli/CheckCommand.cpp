#include "archive/EntryNumbers.h"
#include "cli/ArchiveFindings.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/NumberOptions.h"
#include "platform/Words.h"
#include "report/JsonReport.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

struct CheckOptions {
    std::string archive;
    bool json = false;
    bool audio = false;  // measure every sound too, and warn of what a reviewer would flag
    bool strict = false; // a warning counts as a problem
    double spread = DefaultLoudnessSpread;
};

// Findings go to standard output, one a line; an archive that cannot be read is trouble.
Outcome checkArchive(const CheckOptions& options)
{
    SilentPrompter quiet;
    TDRSObject archive;
    loadArchiveToCompare(archive, options.archive);
    const std::vector<Finding> problems = archiveProblems(archive);
    std::vector<AudioFlag> warnings;
    if (options.audio) {
        Progress progress("measuring", DRSEntryCount, "entries");
        long done = 0;
        warnings = reportArchive(options.archive, archive, options.spread, [&] { progress.step(++done); }).flags();
    }
    const bool found = !problems.empty() || (options.strict && !warnings.empty());
    const Outcome outcome = found ? Outcome::Found : Outcome::Done;
    if (options.json) {
        Json document = jsonDocument("check");
        document["archive"] = archiveJson(options.archive, archive);
        document["problems"] = Json::array();
        for (const Finding& problem : problems)
            document["problems"].push_back({{"index", problem.index ? Json(*problem.index) : Json(nullptr)},
                                            {"text", problem.text}});
        document["warnings"] = Json::array();
        for (const AudioFlag& warning : warnings)
            document["warnings"].push_back(flagJson(warning));
        printJson(document);
        return outcome;
    }
    for (const Finding& problem : problems)
        say(problem.line());
    for (const AudioFlag& warning : warnings)
        say(entryLabel(warning.index) + ": warning: " + warning.text);
    const std::string counts = counted(problems.size(), "problem", "problems") +
                               (options.audio ? ", " + counted(warnings.size(), "warning", "warnings") : "");
    if (problems.empty() && warnings.empty())
        say(options.archive + ": all well: a canonical directory and " + std::to_string(DRSEntryCount) +
            " well-formed PCM WAV entries" + (options.audio ? ", none flagged" : ""));
    else
        say(options.archive + ": " + counts + (options.strict && !warnings.empty() ? " (--strict)" : ""));
    return outcome;
}

} // namespace

Command addCheckCommand(CLI::App& app)
{
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "Check the directory and every entry; status 1 on problems");
    command->add_option("ARCHIVE", options->archive, "the DRS archive")->required();
    command->add_flag("--json", options->json, "one JSON document for scripts");
    CLI::Option* audio = command->add_flag(
        "--audio", options->audio,
        "measure every sound too and warn of clipping, DC offset, silence, short data, loudness apart, no WAV");
    command->add_flag("--strict", options->strict, "with --audio, a warning counts as a problem")->needs(audio);
    addNumberOption(*command, "--loudness-spread", options->spread, LoudnessSpreads, "LU",
                    "with --audio, warn of a sound this many LU from the archive's median, " + LoudnessSpreads.words() +
                        "; 6 unless given")
        ->needs(audio);
    return {command, [options] { return checkArchive(*options); }};
}
