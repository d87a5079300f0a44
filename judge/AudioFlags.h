#pragma once

// The flags a reviewer cannot miss, judged from an entry's measures, the loudness it should stand
// near (the archive's median, or the entry it replaces) and, for a change, the length of the entry
// it replaces: the page lists them, check --audio prints them as warnings, and fix repairs those
// that gain, a DC removal or a trim can mend, by the same rules and thresholds.

#include "convert/SoundMeasures.h"
#include "sound/WAVInfo.h"

#include <optional>
#include <string>
#include <vector>

enum class FlagKind {
    NotWav,         // no WAV file that can be decoded
    StrangeSamples, // samples that are not numbers, or absurd
    ShortData,      // a data chunk shorter than its header says
    Unmeasured,     // a format the loudness meter cannot measure
    Silent,
    Clipping,      // integer samples on a flattened top
    FlatPeaks,     // clipping scaled down afterwards: flat peaks below full scale
    OverFullScale, // float samples past full scale
    DcOffset,
    LeadingSilence,  // silence before it starts, past the limit
    TrailingSilence, // silence after it ends, past the limit
    Loudness,        // far from the loudness it should stand near
    Length,          // far longer or shorter than the entry it replaces
};

// The kind's name in JSON: "not-wav", "strange-samples", "short-data", "unmeasured", "silent",
// "clipping", "clipped-below-full-scale", "over-full-scale", "dc-offset", "leading-silence",
// "trailing-silence", "loudness", "length".
const char* flagName(FlagKind kind);

// The kind whose JSON name is `name`; nothing for a name that is none.
std::optional<FlagKind> flagKindNamed(const std::string& name);
// Every kind's name, in the order above.
std::vector<std::string> flagNames();

// What repairs a kind of flag: loudness by gain, a DC offset by removing it, silence by a trim;
// clipping needs its source, and the rest no repair of fix mends.
enum class RepairKind { Gain, DcRemoval, Trim, Source, None };
RepairKind repairOf(FlagKind kind);

struct AudioFlag {
    int index;
    FlagKind kind;
    std::string text;            // in words: "12 clipped samples"
    std::optional<double> value = {}; // the number the words give, where they give one
    const char* unit = nullptr;  // of the value: "samples", "bytes", "dBFS", "full scale", "LU", "s", "times"
    // For loudness: what it stands apart from, the archive's median or the entry it replaces.
    std::optional<double> median = {};
    std::optional<double> replaced = {};
    // True when the value counts something (samples, bytes): a whole number.
    bool counts() const;
    // "entry 017: 12 clipped samples".
    std::string line() const;
};

// How far from the loudness it should stand near a sound may be, in LU, unless told otherwise.
constexpr double DefaultLoudnessSpread = 6.0;
// A DC offset while it sounds above this share of full scale (-40 dBFS) is flagged.
constexpr double LargestDCOffset = 0.01;
// Floats that peak past full scale by more than this, in dB, are flagged.
constexpr double OverFullScaleBy = 0.05;
// A changed entry this many times as long as the one it replaces, or as short, is flagged,
// unless told otherwise.
constexpr double DefaultLengthRatio = 2.0;
// Silence before a sound starts, and after it ends, longer than these is flagged, unless told
// otherwise: a unit's reply that starts late is a bug.
constexpr double DefaultLeadingSilence = 0.1;
constexpr double DefaultTrailingSilence = 1.0;

// A flag a team means to keep on one entry (a sound meant to be longer): it counts for nothing.
struct AllowedFlag {
    int index;
    FlagKind kind;
};

// The limits a sound is judged by.
struct JudgingRules {
    double spread = DefaultLoudnessSpread;
    double leadingSilence = DefaultLeadingSilence;   // seconds
    double trailingSilence = DefaultTrailingSilence; // seconds
    double lengthRatio = DefaultLengthRatio;
    std::vector<AllowedFlag> allowed;
};

// What one entry is judged against: the archive's median loudness; or, for a change judged entry
// by entry, the loudness and the length of the entry it replaces.
struct JudgedAgainst {
    std::optional<double> median = {};
    std::optional<double> replacedLoudness = {};
    std::optional<double> replacedSeconds = {};
    bool byReplaced = false; // loudness against the entry replaced, not the median
};

// The flags of one entry.
std::vector<AudioFlag> flagsOf(int index, const WAVInfo& wav, const std::optional<SoundMeasures>& measures,
                               const JudgedAgainst& against, const JudgingRules& rules);

