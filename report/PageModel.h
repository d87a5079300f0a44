#pragma once

// What a report page knows, computed once and then rendered as HTML or JSON: an archive's facts,
// each entry's measures and flags as the judge gives them, and for a review the comparison of two
// archives.

#include "facts/Comparison.h"
#include "judge/Judge.h"
#include "report/Spectrogram.h"

#include <optional>
#include <vector>

// Columns of a waveform's envelope.
constexpr int WaveformColumns = 300;

struct Review {
    // The changed entries before, judged alone, and after, each judged against the entry it
    // replaces as check --audio --against judges it.
    ArchiveReport before;
    ArchiveReport after;
    // The spectrograms of the changed entries, old and new, in the order of `comparison.differing`.
    std::vector<std::optional<Spectrogram>> oldSpectrograms, newSpectrograms;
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

// The page of an archive: every entry measured and judged against the archive's median.
ArchiveReport reportArchive(const LoadedArchive& archive, const JudgingRules& rules, const EntryMeasured& measured = {});

// The page of a change from `oldArchive` to `newArchive`: each changed entry judged against the
// entry it replaces, its loudness and its length; the new archive's median is the chart's line.
Review reviewChange(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const JudgingRules& rules,
                    const EntryMeasured& measured = {});

