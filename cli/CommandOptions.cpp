/*
 * Supplies the building blocks from which commands define their arguments: a table of value names
 * with the completion each one gets, helpers that add options to a CLI11 command, and two helpers
 * for file arguments. Options that take a value look its name up in the table, so a misspelt name
 * ends the program while the command is being defined. The option helpers capture the caller's
 * variables by reference and fill them during parsing, so those variables must live at least that
 * long.
 */
#include "cli/CommandOptions.h"

#include "archive/EntryNumbers.h"
#include "cli/EntryArguments.h"
#include "cli/Outcome.h"
#include "convert/Convert.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace {

// 000 to 143, as entry numbers are written.
std::vector<std::string> entryNumbers()
{
    std::vector<std::string> numbers;
    for (int index = 0; index < DRSEntryCount; ++index)
        numbers.push_back(entryNumber(index));
    return numbers;
}

// Built from AllowedBits, so that a value added there is offered by the completions as well.
std::vector<std::string> allowedBits()
{
    std::vector<std::string> bits;
    for (int allowed : AllowedBits)
        bits.push_back(std::to_string(allowed));
    return bits;
}

} // namespace

const std::vector<ArgumentName>& argumentNames()
{
    // Built once, on the first call, and kept until the program ends, so the references that
    // argumentNamed returns into it stay valid. Names are matched whole: "ARCHIVE:INDEX" is a
    // separate entry from "ARCHIVE".
    static const std::vector<ArgumentName> names = {
        {"ARCHIVE", Completion::Archive}, {"OLD", Completion::Archive},     {"NEW", Completion::Archive},
        {"FILE", Completion::File},       {"OUT", Completion::File},        {"SOUND", Completion::File},
        {"DIR", Completion::Folder},      {"ARCHIVE:INDEX", Completion::ArchiveEntry},
        {"COMMAND", Completion::Command}, {"INDEX", Completion::Values, entryNumbers()},
        {"LIST", Completion::Nothing},    {"HZ", Completion::Nothing},      {"N", Completion::Nothing},
        {"BITS", Completion::Values, allowedBits()},                        {"LU", Completion::Nothing},       {"MS", Completion::Nothing},
        {"TARGET", Completion::Target, {"replaced", "median"}},
        {"MIB", Completion::Nothing},      {"DBTP", Completion::Nothing},    {"RATIO", Completion::Nothing},
        {"INDEX:FLAG", Completion::Nothing}, {"NAME", Completion::Nothing}, {"LINE", Completion::Nothing},
        {"ACTION", Completion::Values, {"add", "list", "remove", "order", "prefer", "check", "rebase", "report"}},
        {"GAME", Completion::Archive}, {"PATCH", Completion::Patch}, {"CLIP", Completion::File},
    };
    return names;
}

// An unknown name is a mistake in the program, not in the user's input, hence the abort instead of
// an exception. The message prints by length because a string_view need not end in a null
// character.
const ArgumentName& argumentNamed(std::string_view name)
{
    for (const ArgumentName& known : argumentNames())
        if (known.name == name)
            return known;
    std::fprintf(stderr, "no argument is named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

Completion completionOf(std::string_view name) { return argumentNamed(name).completion; }

// The footer is replaced, not extended, so pass all the examples of a command in one call.
void addExamples(CLI::App& command, const std::vector<std::string>& lines)
{
    std::string text = "Examples:\n";
    for (const std::string& line : lines)
        text += "  zumel-cli " + line + "\n";
    command.footer(text);
}

// The callback runs while the line is parsed, so quiet is already set when the command starts.
void addQuietOption(CLI::App& command)
{
    command.add_flag_callback("-q,--quiet", [] { setQuiet(true); }, "print only failures and warnings");
}

CLI::Option* addJsonOption(CLI::App& command, bool& json)
{
    // The document says everything; a line of text would break it.
    return command.add_flag_callback(
        "--json",
        [&json] {
            json = true;
            setQuiet(true);
        },
        "one JSON document for scripts");
}

CLI::Option* addTextOption(CLI::App& command, const std::string& names, std::function<void(const std::string&)> take,
                           std::string_view valueName, const std::string& description)
{
    // Called only for its check: an unknown value name aborts here, and the result is dropped.
    completionOf(valueName);
    // Every occurrence is kept, with or without its value, for the rules to say what is wrong;
    // an empty value is left for them too.
    return command
        .add_option_function<std::vector<std::string>>(
            names,
            [take = std::move(take)](const std::vector<std::string>& given) {
                // The last occurrence wins: given A and then B, only B reaches `take`. If the last
                // one is empty, `take` is not called and the target keeps its former value.
                if (!given.back().empty())
                    take(given.back());
            },
            description)
        ->allow_extra_args(false)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name(std::string(valueName));
}

CLI::Option* addValueOption(CLI::App& command, const std::string& names, std::string& value, std::string_view valueName,
                            const std::string& description)
{
    return addTextOption(command, names, [&value](const std::string& given) { value = given; }, valueName, description);
}

// Files are compared with isSameFile, so another spelling of the same path is caught too. Output
// "./a.drs" over input "a.drs" is reported as "a.drs (./a.drs)"; equal spellings are named once.
// The first match throws.
void refuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs, const std::string& option)
{
    for (const std::string& input : inputs)
        if (isSameFile(output, input))
            throw UsageError(option + " is " + input + (output == input ? "" : " (" + output + ")") +
                             ", which the command reads: write to another file");
}

// The archive is loaded into the caller's object, so it stays loaded after the return. For index
// 17 of old.drs the label reads "entry 017 of old.drs".
LikeEntry loadLikeEntry(const std::string& like, LoadedArchive& archive)
{
    const auto [path, index] = parseLikeArgument(like);
    loadArchive(archive, path, FileAccess::Read);
    return {index, archive.archive.Sounds(index), entryLabel(index) + " of " + path};
}
