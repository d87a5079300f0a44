#include "cli/ArchiveReport.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Json.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

struct CheckOptions {
    std::string archive;
    bool json = false;
};

// Findings go to standard output, one a line; an archive that cannot be read is trouble.
Outcome checkArchive(const CheckOptions& options)
{
    SilentPrompter quiet;
    TDRSObject archive;
    loadArchiveToCompare(archive, options.archive);
    const std::vector<Finding> problems = archiveProblems(archive);
    const Outcome outcome = problems.empty() ? Outcome::Done : Outcome::Found;
    if (options.json) {
        Json document = jsonDocument("check");
        document["archive"] = archiveJson(options.archive, archive);
        document["problems"] = Json::array();
        for (const Finding& problem : problems)
            document["problems"].push_back({{"index", problem.index ? Json(*problem.index) : Json(nullptr)},
                                            {"text", problem.text}});
        document["warnings"] = Json::array();
        printJson(document);
        return outcome;
    }
    for (const Finding& problem : problems)
        say(problem.line());
    if (problems.empty())
        say(options.archive + ": all well: a canonical directory and " + std::to_string(DRSEntryCount) +
            " well-formed PCM WAV entries");
    else
        say(options.archive + ": " + counted(problems.size(), "problem", "problems"));
    return outcome;
}

} // namespace

Command addCheckCommand(CLI::App& app)
{
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "Check the directory and every entry; status 1 on problems");
    command->add_option("ARCHIVE", options->archive, "the DRS archive")->required();
    command->add_flag("--json", options->json, "one JSON document for scripts");
    return {command, [options] { return checkArchive(*options); }};
}
