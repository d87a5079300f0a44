#pragma once

// The one judge of a sound, alone or against the entry it replaces: every flag that check
// --audio prints, that fix repairs and that a page shows comes from here, with its figures and
// words. An archive is judged entry by entry against its median loudness; a change, entry by entry
// against the entries it replaces (their loudness and length), which keeps the game's mix.

#include "archive/LoadedArchive.h"
#include "convert/SoundMeasures.h"
#include "facts/ArchiveFacts.h"
#include "judge/AudioFlags.h"
#include "sound/WAVInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One entry, measured and judged.
struct EntryReport {
    int index = 0;
    TDRSEntry record {};
    const std::uint8_t* bytes = nullptr; // the entry's image, in the archive it was measured in
    std::size_t size = 0;
    WAVInfo wav;
    std::optional<SoundMeasures> measures; // nothing when it cannot be decoded
    std::vector<AudioFlag> flags = {};
    std::vector<AudioFlag> allowed = {}; // flags the team allows this entry (--allow), which count for nothing

    // A browser plays it: a WAV file of PCM or floats that decodes.
    bool playable() const;
    // Its loudness in LUFS where it has one that is not silence.
    std::optional<double> loudness() const;
};

struct ArchiveReport {
    const LoadedArchive* source = nullptr; // whose bytes the entries point into; it outlives the report
    ArchiveFacts facts;                    // left empty where only the judging is asked for
    std::vector<EntryReport> entries;      // in index order: every entry, or those a change holds
    std::optional<double> median;          // the archive's median loudness
    JudgingRules rules;

    // The entry of that index; it must be among `entries`.
    const EntryReport& entry(int index) const;
    std::vector<AudioFlag> flags() const;
    std::vector<AudioFlag> allowed() const;
    // Each format in words with how many entries have it, the most common first.
    std::vector<std::pair<std::string, int>> formats() const;
};

// Whether a browser plays the entry image, as EntryReport::playable says of it once measured: for
// the sounds a page writes before its entries are measured.
bool playableSound(const std::uint8_t* bytes, std::size_t size);

// Hears of each entry measured.
using EntryMeasured = std::function<void()>;

// Every entry's index, 0 to 143.
std::vector<int> everyEntry();

// Measures the entries of `which`, with `columns` columns of waveform (and the true peak, which
// only a page shows) or with none, hearing of each.
std::vector<EntryReport> measureEntries(const TDRSObject& archive, const std::vector<int>& which, int columns,
                                        const EntryMeasured& measured = {});

// The median of the entries' loudness.
std::optional<double> medianOf(const std::vector<EntryReport>& entries);

// Judges one entry against what it should stand near; flags the team allows it go apart.
void judgeEntry(EntryReport& entry, const JudgedAgainst& against, const JudgingRules& rules);

// Judges every entry of `report` against its median (its loudness alone with none).
void judgeAgainstMedian(ArchiveReport& report, std::optional<double> median);

// Judges the entries of a change (`changed`) each against the entry it replaces (the same index
// of `replaced`): its loudness against that entry's, its length against that entry's length.
// `median`, of the new archive, is only carried beside the figures.
void judgeAgainstReplaced(ArchiveReport& changed, const ArchiveReport& replaced, std::optional<double> median = {});

// Every entry measured and judged against the archive's median, without what only a page shows:
// no waveform is drawn, no true peak measured, the archive is not hashed.
ArchiveReport judgeArchive(const TDRSObject& archive, const JudgingRules& rules, const EntryMeasured& measured = {});

// The entries of `archive` that differ from `base`, each judged against the entry it replaces,
// and those entries of the base as measured.
struct JudgedChange {
    ArchiveReport changed;  // the changed entries as they are now
    ArchiveReport replaced; // the entries they replace
};
JudgedChange judgeChange(const TDRSObject& base, const TDRSObject& archive, const JudgingRules& rules,
                         const EntryMeasured& measured = {});
