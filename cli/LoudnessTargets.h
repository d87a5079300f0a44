#pragma once

// What a sound's loudness is brought to, one set of words for every command that does so
// (--loudness-target of replace, import, convert and fix): "replaced", the entry the sound
// replaces (for fix, its entry in the base of --against); "median", the archive's median, as check
// judges it; ARCHIVE, the same entry in another archive, the game's own; ARCHIVE:INDEX, one entry;
// or a figure in LUFS, such as -16.

#include "archive/LoadedArchive.h"
#include "convert/Convert.h"

#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

struct LoudnessTarget {
    enum class Kind { Replaced, Median, SameEntryIn, Entry, Figure };
    Kind kind = Kind::Replaced;
    std::string archive = {}; // for SameEntryIn and Entry
    int index = 0;       // for Entry
    double lufs = 0;     // for Figure
};

// The words of --loudness-target; anything else is a UsageError that says what it takes.
LoudnessTarget parseLoudnessTarget(const std::string& text);
// What the help and the manual page say the words are.
const char* loudnessTargetWords();
// --loudness-target TARGET into `target`; `otherwise` says what a sound is brought to without it.
CLI::Option* addLoudnessTargetOption(CLI::App& command, LoudnessTarget& target,
                                     const std::string& otherwise = "replaced unless given");

// The reference of a target for each entry of `archive`, the archive whose entries change: the
// archives a target names are loaded once, and the median measured once, when asked for. `base`
// is what "replaced" names where the entry replaced is not `archive`'s own (fix --against).
// Messages name an entry of `archive` by `archiveName` too where it is given ("entry 017 of
// sounds.drs"). `measuredMedian` is the archive's median where it is measured already.
class LoudnessTargets {
public:
    LoudnessTargets(const LoudnessTarget& target, const TDRSObject& archive, std::string archiveName = {},
                    const LoadedArchive* base = nullptr, std::optional<double> measuredMedian = {});
    // The loudness entry `index` is brought to. For "replaced" it is read as `archive` (or `base`)
    // holds it now: ask before the entry is replaced.
    LoudnessReference referenceFor(int index) const;

private:
    LoudnessTarget target;
    const TDRSObject& archive;
    std::string archiveName;
    const LoadedArchive* base;
    LoadedArchive named;          // the archive ARCHIVE or ARCHIVE:INDEX names
    std::optional<double> median; // of `archive`, for "median"
};
