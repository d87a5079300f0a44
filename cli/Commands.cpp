/*
 * Assembles the command line on a CLI::App and turns a command's outcome into an exit status.
 * setUpCommandLine first sets what holds for the whole program, then lets each add function
 * register its subcommand, and returns what runs them. The returned commands point at subcommands
 * that the app owns, so the app must outlive them.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/Help.h"

#include <CLI/CLI.hpp>

#include <filesystem>

// Every outcome other than Done gives 1.
int exitStatus(Outcome outcome) { return outcome == Outcome::Done ? 0 : 1; }

std::vector<Command> setUpCommandLine(CLI::App& app)
{
    app.name("zumel-cli");
    app.description("List, extract, replace, import, check, convert, compare, play and report on the 144 sounds of a DRS archive.");
    // CLI11 copies settings such as the help flag and the formatter from the parent when a
    // subcommand is created, so they have to be in place before the add functions run.
    useOurHelp(app);
    app.set_version_flag("--version", "zumel-cli " ZUMEL_VERSION);
    // Words that fit nothing are collected instead of making the parser throw, so whoever parses
    // the line has to look at what remains.
    app.allow_extras();
    // A braced list is evaluated from left to right, so the subcommands are registered in the same
    // order as they stand in the vector.
    std::vector<Command> commands = {addListCommand(app),  addExtractCommand(app), addReplaceCommand(app),
                                     addImportCommand(app), addCheckCommand(app),  addConvertCommand(app),
                                     addDiffCommand(app),   addPlayCommand(app),   addReportCommand(app)};
    for (const Command& command : commands) {
        command.app->group("Commands");
        command.app->allow_extras();
    }
    return commands;
}

void addQuietOption(CLI::App& command)
{
    command.add_flag_callback("-q,--quiet", [] { setQuiet(true); }, "print only failures and warnings");
}

void refuseExistingOutput(const std::string& path, bool force)
{
    std::error_code unseen;
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, unseen)))
        throw Exception(path + ": already exists (--force replaces it)");
}

void loadArchive(TDRSObject& archive, const std::string& path, FileAccess access)
{
    // A command ends soon after it loaded an archive and writes only new files: mapping the
    // archive reads just the pages it uses, not the sounds it replaces or never looks at.
    archive.setLoading(FileLoading::Map);
    try {
        switch (access) {
        case FileAccess::Read:
            archive.OpenReadOnly(path);
            break;
        case FileAccess::Edit:
            archive.Open(path);
            break;
        case FileAccess::Trial:
            archive.OpenForTrial(path);
            break;
        }
    } catch (const Exception& failure) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            throw Exception(std::string(failure.what()) + " (a folder)");
        throw;
    }
}

void loadArchiveToCompare(TDRSObject& archive, const std::string& path)
{
    try {
        loadArchive(archive, path, FileAccess::Read);
    } catch (const Exception& failure) {
        throw Trouble(describe(failure));
    }
}
