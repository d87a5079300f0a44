#pragma once

// What a sound's loudness is brought to, one choice for every edit that does so (replace,
// import, convert and fix): the entry the sound replaces (for fix against a base, its entry in the
// base); the archive's median, as the judge takes it; the same entry in another archive, the
// game's own; one entry of an archive; or a figure in LUFS.

#include "archive/LoadedArchive.h"
#include "convert/Convert.h"

#include <optional>
#include <string>

struct LoudnessTarget {
    enum class Kind { Replaced, Median, SameEntryIn, Entry, Figure };
    Kind kind = Kind::Replaced;
    std::string archive = {}; // for SameEntryIn and Entry
    int index = 0;       // for Entry
    double lufs = 0;     // for Figure
};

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
