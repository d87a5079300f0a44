#pragma once

// The commands of zumel-cli. Each add...Command, in a file of its own, registers its subcommand
// with the options it owns and the rules its command line must keep, and returns what runs it
// once the line is read. The registry (CommandLine) calls them; they call only what commands
// share (CommandOptions).

#include "cli/Outcome.h"
#include "cli/Rules.h"

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

// A subcommand, what runs it, and the rules of its command line. A command whose status 1 says
// what it found (diff, check) ends a failure to do its job with status 2 instead: Trouble.
struct Command {
    CLI::App* app;
    std::function<Outcome()> run;
    Rules rules;
    bool failureIsTrouble = false;
};

Command addListCommand(CLI::App& app);
Command addExtractCommand(CLI::App& app);
Command addReplaceCommand(CLI::App& app);
Command addImportCommand(CLI::App& app);
Command addCheckCommand(CLI::App& app);
Command addFixCommand(CLI::App& app);
Command addConvertCommand(CLI::App& app);
Command addDiffCommand(CLI::App& app);
Command addPlayCommand(CLI::App& app);
Command addReportCommand(CLI::App& app);
Command addModsCommand(CLI::App& app);
Command addIdentifyCommand(CLI::App& app);
