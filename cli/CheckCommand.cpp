#include "cli/ArchiveReport.h"
#include "cli/Commands.h"
#include "cli/Console.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

// Findings go to standard output, one a line; an archive that cannot be read is an error.
void checkArchive(const std::string& path)
{
    SilentPrompter quiet;
    TDRSObject archive;
    loadArchive(archive, path, FileAccess::Read);
    const std::vector<std::string> problems = archiveProblems(archive);
    for (const std::string& problem : problems)
        say(problem);
    if (problems.empty()) {
        say(path + ": all well: a canonical directory and 144 well-formed PCM WAV entries");
        return;
    }
    say(path + ": " + counted(problems.size(), "problem", "problems"));
    setCommandStatus(1);
}

} // namespace

void addCheckCommand(CLI::App& app)
{
    auto path = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("check", "Check the directory and every entry; status 1 on problems");
    command->add_option("ARCHIVE", *path, "the DRS archive")->required();
    command->callback([path] { checkArchive(*path); });
}
