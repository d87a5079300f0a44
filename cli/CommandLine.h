#pragma once

// zumel-cli's command line: its commands in the order the help lists them, and the one grammar
// every line follows. `zumel-cli COMMAND [ARGUMENTS] [OPTIONS]`; `zumel-cli help [COMMAND]` and
// `COMMAND --help` print help; `-V` and `--version` the version. A word before the command, an
// argument a command does not take, an unknown option and a broken rule are refused with status 2
// and, where one is near, the word that was perhaps meant.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <vector>

class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
    // Reads the line, runs the command it names and reports how it came out: the exit status.
    int run(int argc, char** argv);

    // The definition, for the completions' maker and the tests.
    const CLI::App& app() const { return line; }
    const std::vector<Command>& commands() const { return all; }

private:
    const Command* commandOf(const CLI::App* app) const;
    // The command the line names, as far as it was read.
    const Command* startedCommand() const;
    std::vector<std::string> commandNames() const;
    // "; the commands are list, extract, ...".
    std::string commandList() const;
    std::string generalHelp() const;
    // Says what failed, as a line on standard error and under --json as a document on standard
    // output, and returns `status`.
    int fail(const Command* command, const std::exception& failure, int status) const;
    int strayWord(const std::string& typed) const;
    int noCommand() const;
    int help() const;

    CLI::App line;
    std::vector<Command> all;
    CLI::App* helpCommand;
    std::string helpTopic; // help's COMMAND
    Rules helpRules;       // help's: none
};
