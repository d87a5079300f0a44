#pragma once

// What a report page knows, computed once and then rendered as HTML or JSON: an archive's facts,
// each entry's measures and flags, and for a review the comparison of two archives.

#include "archive/LoadedArchive.h"
#include "convert/SoundMeasures.h"
#include "facts/ArchiveFacts.h"
#include "facts/Comparison.h"
#include "report/AudioFlags.h"
#include "report/Spectrogram.h"
#include "sound/WAVInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Columns of a waveform's envelope.
constexpr int WaveformColumns = 300;

struct EntryReport {
    int index = 0;
    TDRSEntry record {};
    const std::uint8_t* bytes = nullptr; // the entry's image, in the archive the report is of
    std::size_t size = 0;
    WAVInfo wav;
    std::optional<SoundMeasures> measures; // nothing when it cannot be decoded
    std::vector<AudioFlag> flags;
    std::optional<Spectrogram> spectrogram; // for the entries a review shows

    // A browser plays it: a WAV file of PCM or floats that decodes.
    bool playable() const;
    // Its loudness in LUFS where it has one that is not silence.
    std::optional<double> loudness() const;
};

struct ArchiveReport {
    const LoadedArchive* source = nullptr; // whose bytes the entries point into; it outlives the report
    ArchiveFacts facts;
    std::vector<EntryReport> entries; // in index order: every entry, or those a review shows
    std::optional<double> median;     // the archive's median loudness
    JudgingRules rules;

    // The entry of that index; it must be among `entries`.
    const EntryReport& entry(int index) const;
    std::vector<AudioFlag> flags() const;
    // Each format in words with how many entries have it, the most common first.
    std::vector<std::pair<std::string, int>> formats() const;
};

struct Review {
    // The changed entries before and after, both judged against the new archive's median.
    ArchiveReport before;
    ArchiveReport after;
    // The loudness of every entry of the new archive, as its chart shows it: it alone is measured
    // of the entries that did not change.
    std::vector<std::optional<double>> loudness;
    Comparison comparison;

    // The flags of the changed entries as they are now, and how many of those entries carry any.
    std::vector<AudioFlag> changedFlags() const;
    std::size_t flaggedChanges() const;
    // The change of an entry's loudness in LU, where both sides have one.
    std::optional<double> loudnessChange(int index) const;
    // What repairs did to an entry beside its loudness, as its measures before and after show
    // them: silence trimmed at either end (seconds) and a DC offset removed (a share of full
    // scale), each 0 for none.
    struct Repairs {
        double leadingTrimmed = 0;
        double trailingTrimmed = 0;
        double dcRemoved = 0;
    };
    Repairs repairsOf(int index) const;
};

// Hears of each entry measured.
using EntryMeasured = std::function<void()>;

// Every entry's index, 0 to 143.
std::vector<int> everyEntry();

// The page of an archive: every entry measured and judged against the archive's median.
ArchiveReport reportArchive(const LoadedArchive& archive, const JudgingRules& rules, const EntryMeasured& measured = {});

// The page of a change from `oldArchive` to `newArchive`: the changed entries judged against the
// new archive's median, and each new one's length against the entry it replaces.
Review reviewChange(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const JudgingRules& rules,
                    const EntryMeasured& measured = {});

// Every entry measured and judged as the page of the archive judges it, without what only the
// page shows: no waveform is drawn, the archive is not hashed. The facts and source are left empty.
ArchiveReport judgeArchive(const TDRSObject& archive, const JudgingRules& rules, const EntryMeasured& measured = {});

// The entries of `archive` that differ from `base`, each judged against the entry it replaces:
// its loudness against that entry's, its length against that entry's length.
struct JudgedChange {
    ArchiveReport changed; // the changed entries as they are now
    std::vector<std::optional<double>> replacedLoudness; // of the entry each replaces, in the same order
};
JudgedChange judgeChange(const TDRSObject& base, const TDRSObject& archive, const JudgingRules& rules,
                         const EntryMeasured& measured = {});
