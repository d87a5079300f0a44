/*
 * Formats entry indices as three-digit text and parses them back. Labels and file names both build
 * on entryNumber, and both parsers check for digits before converting, so std::stoi never meets
 * text it would throw on.
 */
#include "archive/EntryNumbers.h"

#include "archive/DRS.h"

#include <algorithm>
#include <cstdio>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string entryNumber(int index)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", index);
    return digits;
}

std::string entryLabel(int index) { return "entry " + entryNumber(index); }

std::string entryFileName(int index) { return entryNumber(index) + ".wav"; }

std::string entryRange() { return "0 to " + std::to_string(DRSEntryCount - 1); }

std::optional<int> parseEntryIndex(std::string_view text)
{
    // Nine digits at most, 999999999, fit a 32-bit int; signs and spaces fail the digit test.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    const int value = std::stoi(std::string(text));
    return value < DRSEntryCount ? std::optional<int>(value) : std::nullopt;
}

std::optional<NumberedFileName> parseNumberedFileName(std::string_view name)
{
    // Five characters are the least that hold "017." and a type, and the length test must precede
    // name[3].
    if (name.size() < 5 || name[3] != '.' || !std::all_of(name.begin(), name.begin() + 3, isDigit))
        return std::nullopt;
    std::string type(name.substr(4));
    std::transform(type.begin(), type.end(), type.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return NumberedFileName {std::stoi(std::string(name.substr(0, 3))), type};
}
