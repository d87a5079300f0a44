#pragma once

// What a report page knows, computed once and then rendered as HTML or JSON: an archive's facts,
// each entry's measures and flags as the judge gives them, and for a review the comparison of two
// archives.

#include "facts/Comparison.h"
#include "judge/Judge.h"
#include "judge/Resemblance.h"
#include "report/Spectrogram.h"

#include <functional>
#include <optional>
#include <vector>

// Columns of a waveform's envelope.
constexpr int WaveformColumns = 300;

// How a changed entry came to be what it is: the old sound repaired, or another sound; and with
// the archive as it was before fix, what fix did to it.
struct EntryChange {
    std::optional<SoundRepair> repair; // the new sound as the old one repaired; none: another sound
    // Where fix changed the entry: the entry before fix, what fix did, and whether the entry
    // before fix was the old one repaired.
    const EntryReport* beforeFix = nullptr;
    std::optional<SoundRepair> fix;
    std::optional<SoundRepair> beforeFixRepair;
};

struct Review {
    // The changed entries before, judged alone, and after, each judged against the entry it
    // replaces as check --audio --against judges it.
    ArchiveReport before;
    ArchiveReport after;
    // The changed entries as they were before fix, where the archive before fix is given.
    std::optional<ArchiveReport> beforeFix;
    // In the order of `comparison.differing`: how each changed entry came to be, and the
    // spectrograms of its old and new sound.
    std::vector<EntryChange> changes;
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
};

// The page of an archive: every entry measured and judged against the archive's median. Its facts
// come from `facts` once the entries are measured, so that the archive may be hashed meanwhile;
// without it, they are taken then.
ArchiveReport reportArchive(const LoadedArchive& archive, const JudgingRules& rules, const EntryMeasured& measured = {},
                            const std::function<ArchiveFacts()>& facts = {});

// The page of a change from `oldArchive` to `newArchive`: each changed entry judged against the
// entry it replaces, its loudness and its length; the new archive's median is the chart's line.
// `beforeFix`, where given, is the new archive as it was before fix repaired it.
Review reviewChange(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const JudgingRules& rules,
                    const EntryMeasured& measured = {}, const LoadedArchive* beforeFix = nullptr);

