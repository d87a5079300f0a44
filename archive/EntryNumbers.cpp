/*
 * Formats entry indexes as text and parses typed numbers and file names back. Formatting checks no
 * range; parseEntryIndex refuses numbers outside the archive, while parseNumberedFileName leaves
 * that to its caller.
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
    // Empty text must be refused first: all_of accepts it, and size() - 1 below would wrap. For
    // "000" the search finds no other digit, so the minimum keeps the last zero.
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    // Any number of leading zeros; past them, no entry number has more than three digits.
    const std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    // Keeps std::stoi from throwing on a number too long for an int.
    if (digits.size() > 3)
        return std::nullopt;
    const int value = std::stoi(std::string(digits));
    return value < DRSEntryCount ? std::optional<int>(value) : std::nullopt;
}

std::optional<NumberedFileName> parseNumberedFileName(std::string_view name)
{
    // Five characters at least keep name[3] in bounds and the type non-empty: "017." is refused.
    if (name.size() < 5 || name[3] != '.' || !std::all_of(name.begin(), name.begin() + 3, isDigit))
        return std::nullopt;
    std::string type(name.substr(4));
    std::transform(type.begin(), type.end(), type.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return NumberedFileName {std::stoi(std::string(name.substr(0, 3))), type};
}
