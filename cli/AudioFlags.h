#pragma once

// An archive's sounds as a reviewer sees them: each entry measured, the archive's median loudness,
// and the flags a reviewer cannot miss. The report page draws them; check --audio prints the flags.

#include "archive/DRS.h"
#include "cli/NumberOptions.h"
#include "convert/SoundMeasures.h"
#include "sound/WAVInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct EntryAudio {
    int index;
    WAVInfo wav;
    std::optional<SoundMeasures> measures; // nothing when the entry cannot be decoded
};

struct AudioFlag {
    int index;
    std::string flag; // not-wav, short-data, unmeasured, silent, clipping, dc-offset, loudness
    std::string text;
    // "entry 017: 12 clipped samples".
    std::string line() const;
};

// Columns of a waveform's envelope.
constexpr int WaveformColumns = 300;
// How far from the archive's median loudness a sound stands out, in LU, unless told otherwise,
// and what may be told.
constexpr double DefaultLoudnessSpread = 6.0;
inline const NumberRange LoudnessSpreads {.lowest = 0.1, .highest = 100, .unit = "LU"};
// A DC offset above this share of full scale (-40 dBFS) is flagged.
constexpr double LargestDCOffset = 0.01;

// Measures the entries of `which`, in its order; `measured` hears of each one done.
std::vector<EntryAudio> measureEntries(const TDRSObject& archive, const std::vector<int>& which,
                                       const std::function<void()>& measured = {});
// Every entry's index, 0 to 143.
std::vector<int> everyEntry();
// The median loudness of the entries that have one; nothing when none has.
std::optional<double> medianLoudness(const std::vector<EntryAudio>& entries);
// The flags of the entries, in index order; loudness is judged against `median` with `spread` LU.
std::vector<AudioFlag> audioFlags(const std::vector<EntryAudio>& entries, std::optional<double> median, double spread);
// "-23.1 LUFS", "silent" or "not measured": an entry's loudness in words.
std::string loudnessText(const SoundMeasures& measures);
