/*
 * Turns the text given to a numeric option into a double or an int, or into a UsageError that says
 * which numbers the option takes. Each addNumberOption registers a callback; when it runs, it
 * hands the text to parseNumber, which checks the spelling first, then the range and the list of
 * allowed numbers. The caller's variable is assigned after these checks have passed, so a refused
 * text leaves it as it was.
 */
#include "cli/NumberOptions.h"

#include "cli/CommandOptions.h"
#include "cli/Outcome.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace {

// "1024", "0.5": what a number may be written as; "-3" where the range goes below zero.
bool isPlainDecimal(const std::string& text, bool negativeAllowed, bool whole)
{
    static const std::regex decimal(R"(-?[0-9]+(\.[0-9]+)?)");
    static const std::regex integer(R"(-?[0-9]+)");
    // The match must come first: it needs at least one digit, so front() is not reached with an
    // empty text.
    return std::regex_match(text, whole ? integer : decimal) && (negativeAllowed || text.front() != '-') &&
           text.size() <= 24;
}

std::string numberText(double number)
{
    std::string text = std::to_string(number);
    // std::to_string writes six decimals: 0.1 gives "0.100000", cut here to "0.1"; 1024 gives
    // "1024.", whose point goes next. The point also stops the cut before the zeros of a number
    // like 100.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

std::string NumberRange::words() const
{
    if (!allowed.empty()) {
        std::vector<std::string> numbers;
        for (int number : allowed)
            numbers.push_back(std::to_string(number));
        return joinedAsList(numbers, "or") + (unit.empty() ? "" : " " + unit);
    }
    return numberText(lowest) + " to " + numberText(highest) + (unit.empty() ? "" : " " + unit);
}

double parseNumber(const std::string& text, const std::string& option, const NumberRange& range)
{
    // NAN fails both comparisons below, so a misspelt number such as "1e3" ends in the same error
    // as one out of range.
    const double number = isPlainDecimal(text, range.lowest < 0, range.whole) ? std::strtod(text.c_str(), nullptr) : NAN;
    // The bounds hold even when `allowed` is filled, so they must span its numbers.
    const bool inRange = number >= range.lowest && number <= range.highest &&
                         (range.allowed.empty() ||
                          std::find(range.allowed.begin(), range.allowed.end(), number) != range.allowed.end());
    if (!inRange)
        throw UsageError(option + " takes " + range.words() + ", not \"" + text + "\"");
    return number;
}

CLI::Option* addNumberOption(CLI::App& command, const std::string& names, double& value, const NumberRange& range,
                             const std::string& valueName, const std::string& description)
{
    // The last of the names is the one errors show: "-e,--embed" gives "--embed". Without a comma,
    // rfind gives npos, and npos + 1 is 0, which keeps the whole text.
    const std::string option = names.substr(names.rfind(',') + 1);
    // `value` is held by reference and must outlive the callback; the name and range are copied.
    return addTextOption(
        command, names, [&value, option, range](const std::string& text) { value = parseNumber(text, option, range); },
        valueName, description);
}

CLI::Option* addNumberOption(CLI::App& command, const std::string& names, int& value, const NumberRange& range,
                             const std::string& valueName, const std::string& description)
{
    const std::string option = names.substr(names.rfind(',') + 1);
    // The cast drops a fraction, so a range for an int needs `whole` set and bounds that fit an
    // int.
    return addTextOption(
        command, names,
        [&value, option, range](const std::string& text) { value = static_cast<int>(parseNumber(text, option, range)); },
        valueName, description);
}
