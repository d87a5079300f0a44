#include "cli/CommandLine.h"

#include "cli/Console.h"
#include "cli/Help.h"
#include "facts/Json.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"

#include <cstdio>

namespace {

// "; did you mean "list"", when one of `words` is near what was typed.
std::string suggestion(const std::string& typed, const std::vector<std::string>& words)
{
    const std::optional<std::string> nearest = nearestWord(typed, words);
    return nearest ? "; did you mean \"" + *nearest + "\"" : "";
}

std::vector<std::string> optionNamesOf(const CLI::App& command)
{
    // CLI11 stores names without their dashes; they are put back so that a typed "--jsn" is
    // compared with "--json" like for like.
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

// A word of the command line that the command does not take: an option, with the one that was
// perhaps meant, or an argument too many.
UsageError unexpected(const CLI::App& command, const std::string& typed)
{
    if (typed.empty() || typed[0] != '-')
        return UsageError("\"" + typed + "\" is an argument too many");
    // Drops a value joined by "=", so "--jsn=1" is matched as "--jsn"; without one, find gives
    // npos and the whole word stays.
    const std::string name = typed.substr(0, typed.find('='));
    return UsageError("\"" + name + "\" is not an option" + suggestion(name, optionNamesOf(command)));
}

// A flag given a value ("--loudness=1"): CLI11 would take the value as its state, so a slip
// could turn a repair off or on. Words after "--" are no options.
void refuseFlagValues(const CLI::App& command, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--")
            return;
        const std::size_t equals = word.find('=');
        if (!word.starts_with("--") || equals == std::string::npos)
            continue;
        const CLI::Option* option = command.get_option_no_throw(word.substr(0, equals));
        if (option && option->get_items_expected_max() == 0)
            throw UsageError(word.substr(0, equals) + " is a flag: it takes no value, not \"" + word.substr(equals + 1) + "\"");
    }
}

bool wantsJson(const CLI::App& command)
{
    // A command may lack --json; this lookup then gives null instead of throwing.
    const CLI::Option* json = command.get_option_no_throw("--json");
    return json && json->count() > 0;
}

// Every problem of a failure: a refusal's, or the failure itself as one.
std::vector<Notice> problemsOf(const std::exception& failure, const std::string& message)
{
    if (const auto* refusal = dynamic_cast<const Refusal*>(&failure))
        return refusal->problems();
    const auto* ours = dynamic_cast<const Exception*>(&failure);
    const auto* aboutEntry = dynamic_cast<const EntryFailure*>(&failure);
    const char* kind =
        dynamic_cast<const UsageError*>(&failure) || dynamic_cast<const InvalidRequest*>(&failure) ? "usage" : "failure";
    return {{kind, message, ours ? ours->file() : std::string(),
             aboutEntry ? std::optional<int>(aboutEntry->entry()) : std::nullopt}};
}

// What a script reads of a command that failed under --json, on standard output.
Json errorJson(const std::string& command, int status, const std::string& message, const std::exception& failure)
{
    const std::vector<Notice> problems = problemsOf(failure, message);
    const Notice* only = problems.size() == 1 ? &problems.front() : nullptr;
    Json document = jsonDocument(command);
    document["status"] = status;
    document["message"] = printableText(message);
    document["file"] = only && !only->file.empty() ? Json(printableText(only->file)) : Json(nullptr);
    document["entry"] = only && only->entry ? Json(*only->entry) : Json(nullptr);
    document["problems"] = Json::array();
    for (const Notice& problem : problems)
        document["problems"].push_back(noticeJson(problem));
    return document;
}

} // namespace

CommandLine::CommandLine()
{
    line.name("zumel-cli");
    line.description("The 144 sounds of a DRS archive, in batches. Commands: " ZUMEL_COMMANDS_IN_WORDS ".");
    line.set_help_flag("-h,--help", "print this help and end");
    line.set_version_flag("-V,--version", "zumel-cli " ZUMEL_VERSION, "print the version and end");
    line.allow_extras();
    // One command a line: a second command's name is a word of the first.
    line.require_subcommand(0, 1);
    useOurHelp(line, [this](const CLI::App* app) -> const Rules* {
        if (app == helpCommand)
            return &helpRules;
        const Command* command = commandOf(app);
        return command ? &command->rules : nullptr;
    });
    all = {addListCommand(line),   addExtractCommand(line), addReplaceCommand(line), addImportCommand(line),
           addCheckCommand(line),  addFixCommand(line),     addConvertCommand(line), addDiffCommand(line),
           addPlayCommand(line),   addReportCommand(line), addModsCommand(line),
           addIdentifyCommand(line)};
    helpCommand = line.add_subcommand("help", "Print the help of a command, or of zumel-cli");
    helpCommand->add_option("COMMAND", helpTopic, "the command whose help to print");
    for (CLI::App* command : line.get_subcommands({})) {
        command->group("Commands");
        command->allow_extras();
        command->set_help_flag("-h,--help", "print this help and end");
    }
}

const Command* CommandLine::commandOf(const CLI::App* app) const
{
    for (const Command& command : all)
        if (command.app == app)
            return &command;
    return nullptr;
}

int CommandLine::run(int argc, char** argv)
{
    try {
        line.parse(argc, argv);
    } catch (const CLI::Success& asked) { // --help, --version
        return line.exit(asked);
    } catch (const UsageError& usage) { // a value an option does not take
        return fail(startedCommand(), usage, TroubleStatus);
    } catch (const CLI::ParseError&) {
        return fail(startedCommand(), UsageError("a flag was given a value it does not take"), TroubleStatus);
    }
    if (!line.remaining().empty())
        return strayWord(line.remaining().front());
    if (helpCommand->parsed())
        return help();
    const Command* command = startedCommand();
    if (!command)
        return noCommand();
    try {
        refuseFlagValues(*command->app, argc, argv);
        if (!command->app->remaining().empty())
            throw unexpected(*command->app, command->app->remaining().front());
        command->rules.check(*command->app);
        return exitStatus(command->run());
    } catch (const Trouble& failure) {
        return fail(command, failure, TroubleStatus);
    } catch (const InvalidRequest& failure) {
        return fail(command, failure, TroubleStatus);
    } catch (const std::exception& failure) {
        return fail(command, failure, command->failureIsTrouble ? TroubleStatus : FailedStatus);
    }
}

const Command* CommandLine::startedCommand() const
{
    for (const Command& command : all)
        if (command.app->parsed())
            return &command;
    return nullptr;
}

int CommandLine::fail(const Command* command, const std::exception& failure, int status) const
{
    // A message about the command line follows the command's name; any other names its file or entry.
    const bool aboutTheLine =
        dynamic_cast<const UsageError*>(&failure) != nullptr || dynamic_cast<const InvalidRequest*>(&failure) != nullptr;
    const std::string name = command ? command->app->get_name() : std::string();
    const std::string message = (aboutTheLine && command ? name + ": " : "") + describe(failure);
    // A refusal of more than one problem says each, then sums them up.
    if (const auto* refusal = dynamic_cast<const Refusal*>(&failure)) {
        const std::vector<Notice>& problems = refusal->problems();
        if (problems.size() > 1 || (problems.size() == 1 && problems.front().text != failure.what()))
            for (const Notice& problem : problems)
                complain(problem.text);
    }
    complain(message);
    if (command && wantsJson(*command->app))
        printJson(errorJson(name, status, message, failure));
    return status;
}

std::vector<std::string> CommandLine::commandNames() const
{
    std::vector<std::string> names;
    for (const CLI::App* command : line.get_subcommands({}))
        names.push_back(command->get_name());
    return names;
}

std::string CommandLine::commandList() const
{
    return "; the commands are " + joined(commandNames(), ", ");
}

// zumel-cli's own help, whichever command the line named.
std::string CommandLine::generalHelp() const
{
    // Asks the formatter directly, because line.help() would pass the request on to a parsed
    // subcommand.
    return line.get_formatter()->make_help(&line, "zumel-cli", CLI::AppFormatMode::Normal);
}

int CommandLine::strayWord(const std::string& typed) const
{
    // zumel-cli's own options are its help and its version; any other goes after a command. A
    // short option is too short to tell a slip of the finger from another command's option.
    const std::optional<std::string> meant = typed.starts_with("--") ? nearestWord(typed, optionNamesOf(line)) : std::nullopt;
    if (meant)
        complain("\"" + typed + "\" is not an option; did you mean \"" + *meant + "\"");
    else if (typed.starts_with("-"))
        complain("\"" + typed + "\" is no option of zumel-cli itself: options go after the command");
    else
        complain("\"" + typed + "\" is not a command" + suggestion(typed, commandNames()) + commandList());
    return TroubleStatus;
}

int CommandLine::noCommand() const
{
    complain("a command is needed" + commandList());
    std::fputs(generalHelp().c_str(), stderr);
    return TroubleStatus;
}

// `help` alone prints zumel-cli's help; `help COMMAND` that command's, as `COMMAND --help` does.
int CommandLine::help() const
{
    if (!helpCommand->remaining().empty()) {
        complain("help: " + std::string(unexpected(*helpCommand, helpCommand->remaining().front()).what()));
        return TroubleStatus;
    }
    if (helpTopic.empty()) {
        std::fputs(generalHelp().c_str(), stdout);
        return 0;
    }
    // help is in this list as well, so "help help" prints its own page.
    for (const CLI::App* command : line.get_subcommands({}))
        if (command->get_name() == helpTopic) {
            std::fputs(command->help("zumel-cli").c_str(), stdout);
            return 0;
        }
    complain("help: \"" + helpTopic + "\" is not a command" + suggestion(helpTopic, commandNames()) + commandList());
    return TroubleStatus;
}
