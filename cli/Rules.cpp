/*
 * Collects a command's options in lists, one for each kind of rule, and once CLI11 has parsed the
 * line tests them by how often each was given. The registering calls only append pointers; check()
 * does the work and throws at the first breach, so the order of its loops decides which message
 * the user sees. required() and isRequired() answer from the same lists. The options are borrowed
 * from the command, which must outlive the rules' use of them.
 */
#include "cli/Rules.h"

#include "cli/Outcome.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

bool given(const CLI::Option* option) { return option->count() > 0; }

// How a message names an option or argument: "--against", "-o OUT", "ARCHIVE".
std::string nameOf(const CLI::Option* option)
{
    if (option->get_positional())
        return option->get_name();
    const std::vector<std::string>& shorts = option->get_snames();
    const std::vector<std::string>& longs = option->get_lnames();
    // The first short name wins over the long ones: "-o,--output" taking OUT becomes "-o OUT". A
    // flag, which expects no value, gets no type name.
    const std::string name = shorts.empty() ? "--" + longs.front() : "-" + shorts.front();
    return option->get_expected_max() == 0 ? name : name + " " + option->get_type_name();
}

// The bare name, for a message that names it without its value.
std::string flagOf(const CLI::Option* option)
{
    const std::string name = nameOf(option);
    return name.substr(0, name.find(' '));
}

// ": replace takes ARCHIVE INDEX FILE": the arguments in order, for an argument that is missing,
// since one left out shifts those after it.
std::string argumentsOf(const CLI::App& command)
{
    std::string names;
    for (const CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->get_positional(); }))
        names += " " + option->get_name() + (option->get_expected_max() > 1 ? "..." : "");
    return ": " + command.get_name() + " takes" + names;
}

} // namespace

void Rules::require(CLI::Option* option) { wanted.push_back(option); }

void Rules::requireOne(CLI::Option* option, CLI::Option* other) { eitherOf.push_back({option, other}); }

void Rules::needs(CLI::Option* option, CLI::Option* other) { needing.push_back({option, other}); }

void Rules::excludes(CLI::Option* option, CLI::Option* other) { excluding.push_back({option, other}); }

void Rules::repeats(CLI::Option* option) { repeating.push_back(option); }

void Rules::check(const CLI::App& command) const
{
    for (const CLI::Option* option : command.get_options()) {
        // Flags are skipped, so one given twice passes here.
        if (option->get_positional() || option->get_expected_max() == 0 || !given(option))
            continue;
        const bool repeatable = std::find(repeating.begin(), repeating.end(), option) != repeating.end();
        if (option->count() > 1 && !repeatable)
            throw UsageError(flagOf(option) + " is given twice");
        const std::vector<std::string>& values = option->results();
        // An empty value counts as none, so -o "" is refused. This comes before the rules below,
        // which look only at whether an option was given.
        if (values.size() < option->count() || std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); }))
            throw UsageError(flagOf(option) + " needs its " + option->get_type_name());
    }
    for (const CLI::Option* option : wanted)
        if (!given(option))
            throw UsageError(nameOf(option) + " is missing" + (option->get_positional() ? argumentsOf(command) : ""));
    // Equal answers break the rule either way: both true is a conflict, both false means neither
    // was given.
    for (const auto& [option, other] : eitherOf)
        if (given(option) == given(other))
            throw UsageError(given(option) ? flagOf(option) + " and " + flagOf(other) + " cannot be given together"
                                           : nameOf(option) + " or " + nameOf(other) + " is needed");
    // This works one way only: `other` without `option` passes.
    for (const auto& [option, other] : needing)
        if (given(option) && !given(other))
            throw UsageError(flagOf(option) + " needs " + flagOf(other));
    for (const auto& [option, other] : excluding)
        if (given(option) && given(other))
            throw UsageError(flagOf(option) + " and " + flagOf(other) + " cannot be given together");
}

bool Rules::isRequired(const CLI::Option* option) const
{
    // Options paired by requireOne() answer false here, since neither must be given by itself.
    return std::find(wanted.begin(), wanted.end(), option) != wanted.end();
}

std::vector<std::string> Rules::required() const
{
    std::vector<std::string> names;
    for (const CLI::Option* option : wanted)
        if (!option->get_positional())
            names.push_back(nameOf(option));
    for (const auto& [option, other] : eitherOf)
        names.push_back("(" + nameOf(option) + " | " + nameOf(other) + ")");
    return names;
}
