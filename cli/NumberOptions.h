#pragma once

// Options that take a number: a plain decimal number (digits, and a fraction where the option
// takes one), within the option's range. Anything else, such as "nan", "inf", "0x10", "1e3" or a
// number out of range, is a usage error that states the range in words: "--embed takes 0 to 1024
// MiB, not 2000".

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

struct NumberRange {
    double lowest;
    double highest;
    std::string unit = {};     // "MiB", "Hz"; empty for a count
    bool whole = false;        // integers only
    std::vector<int> allowed = {}; // when not empty, only these
    // "0 to 1024 MiB", "8, 16, 24 or 32".
    std::string words() const;
};

// How far from an archive's median loudness a sound may stand before it is flagged, in LU: the
// range of --loudness-spread.
inline const NumberRange LoudnessSpreads {.lowest = 0.1, .highest = 100, .unit = "LU"};

// The number `text` stands for, or a UsageError naming `option` and the range.
double parseNumber(const std::string& text, const std::string& option, const NumberRange& range);

// Adds --NAME (names as CLI11 takes them: "--embed") that sets `value` when given; `valueName` is
// the name --help shows for its value.
CLI::Option* addNumberOption(CLI::App& command, const std::string& names, double& value, const NumberRange& range,
                             const std::string& valueName, const std::string& description);
CLI::Option* addNumberOption(CLI::App& command, const std::string& names, int& value, const NumberRange& range,
                             const std::string& valueName, const std::string& description);
