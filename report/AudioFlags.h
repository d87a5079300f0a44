#pragma once

// The flags a reviewer cannot miss, judged from an entry's measures and the loudness of the
// archive it is in: the page lists them, check --audio prints them as warnings.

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
    OverFullScale, // float samples past full scale
    DcOffset,
    Loudness, // far from the archive's median
};

// The kind's name in JSON: "not-wav", "strange-samples", "short-data", "unmeasured", "silent",
// "clipping", "over-full-scale", "dc-offset", "loudness".
const char* flagName(FlagKind kind);

struct AudioFlag {
    int index;
    FlagKind kind;
    std::string text;            // in words: "12 clipped samples"
    std::optional<double> value = {}; // the number the words give, where they give one
    const char* unit = nullptr;  // of the value: "samples", "bytes", "dBFS", "full scale", "LU"
    std::optional<double> median = {}; // for loudness: the archive's median it stands apart from
    // True when the value counts something (samples, bytes): a whole number.
    bool counts() const;
    // "entry 017: 12 clipped samples".
    std::string line() const;
};

// How far from the archive's median loudness a sound stands out, in LU, unless told otherwise.
constexpr double DefaultLoudnessSpread = 6.0;
// A DC offset above this share of full scale (-40 dBFS) is flagged.
constexpr double LargestDCOffset = 0.01;

// The flags of one entry; its loudness is judged against `median` with `spread` LU.
std::vector<AudioFlag> flagsOf(int index, const WAVInfo& wav, const std::optional<SoundMeasures>& measures,
                               std::optional<double> median, double spread);

// The median of the loudness that was measured and is not silence; nothing when there is none.
std::optional<double> medianLoudness(std::vector<double> loudness);
