// zumel-cli: the batch companion of the editor. It lists, extracts, replaces, imports, checks
// and converts the sounds of DRS archives through the same archive core as the editor, with its
// checks, its lock and its atomic save.

#include "cli/Commands.h"
#include "cli/Console.h"

#include <CLI/CLI.hpp>

namespace {

constexpr int FailureStatus = 1;
constexpr int UsageStatus = 2;

// A command line CLI11 refuses. A first word that is no command is named, with the commands.
int usageStatus(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv)
{
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-') {
        std::string commands;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
            commands += (commands.empty() ? "" : ", ") + command->get_name();
        complain(std::string("\"") + argv[1] + "\" is not a command; the commands are " + commands);
        return UsageStatus;
    }
    return app.exit(error) == 0 ? 0 : UsageStatus;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app {"List, extract, replace, import, check, convert, compare and play the 144 sounds of a DRS archive."};
    app.name("zumel-cli");
    app.require_subcommand(1);
    app.set_version_flag("--version", "zumel-cli " ZUMEL_VERSION);
    addListCommand(app);
    addExtractCommand(app);
    addReplaceCommands(app);
    addCheckCommand(app);
    addConvertCommand(app);
    addDiffCommand(app);
    addPlayCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return usageStatus(app, error, argc, argv);
    } catch (const UsageError& error) {
        complain(describe(error));
        return UsageStatus;
    } catch (const std::exception& error) {
        complain(describe(error));
        return FailureStatus;
    }
    return commandStatus();
}
