// zumel-cli: the batch companion of the editor. It lists, extracts, replaces, imports, checks,
// converts, compares and plays the sounds of DRS archives through the same archive core as the
// editor, with its checks, its lock and its atomic save.

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Help.h"
#include "platform/Files.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace {

std::vector<std::string> namesOf(const std::vector<Command>& commands)
{
    std::vector<std::string> names;
    for (const Command& command : commands)
        names.push_back(command.app->get_name());
    return names;
}

std::string didYouMean(const std::string& typed, const std::vector<std::string>& words)
{
    const std::optional<std::string> nearest = nearestWord(typed, words);
    return nearest ? "; did you mean \"" + *nearest + "\"?" : "";
}

// No command, or a first word that is none: the commands, with the one that was perhaps meant.
int noCommand(const CLI::App& app, const std::vector<Command>& commands)
{
    if (app.remaining().empty()) {
        complain("a command is needed");
        std::fputs(app.help().c_str(), stderr);
        return TroubleStatus;
    }
    const std::string typed = app.remaining().front();
    const std::vector<std::string> names = namesOf(commands);
    const std::string suggestion = didYouMean(typed, names);
    complain("\"" + typed + "\" is not a command" + (suggestion.empty() ? "; the" : suggestion + " The") + " commands are " +
             joined(names, ", "));
    return TroubleStatus;
}

// A word of the command line that the command does not know: an option, with the one that was
// perhaps meant, or an argument too many.
int unexpected(const CLI::App& command, const std::string& typed)
{
    const std::string where = command.get_name() + ": ";
    if (typed.empty() || typed[0] != '-') {
        complain(where + "\"" + typed + "\" is an argument too many");
        return TroubleStatus;
    }
    std::vector<std::string> options;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames())
            options.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            options.push_back("-" + name);
    }
    const std::string name = typed.substr(0, typed.find('='));
    complain(where + "\"" + name + "\" is not an option" + didYouMean(name, options));
    return TroubleStatus;
}

// Runs the command; a failure ends it with one line and its status.
int run(const Command& command)
{
    try {
        return exitStatus(command.run());
    } catch (const Trouble& failure) {
        complain(describe(failure));
        return TroubleStatus;
    } catch (const std::exception& failure) {
        complain(describe(failure));
        return FailedStatus;
    }
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app;
    const std::vector<Command> commands = setUpCommandLine(app);
    // The archives are mapped: one cut short meanwhile ends the command with a message.
    endWhenAMappedFileShrinks("zumel-cli: ");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& asked) { // --help, --version
        return app.exit(asked);
    } catch (const UsageError& usage) { // a value an option does not take
        complain(usage.what());
        return TroubleStatus;
    } catch (const CLI::ParseError& error) {
        const std::vector<CLI::App*> started = app.get_subcommands();
        complain((started.empty() ? "" : started.front()->get_name() + ": ") + error.what());
        return TroubleStatus;
    }
    for (const Command& command : commands) {
        if (!command.app->parsed())
            continue;
        if (!command.app->remaining().empty())
            return unexpected(*command.app, command.app->remaining().front());
        return run(command);
    }
    return noCommand(app, commands);
}
