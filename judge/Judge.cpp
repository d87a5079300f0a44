/*
 * Measures entries on several threads and then judges them one after another. judgeArchive and
 * judgeChange are the two whole runs: both call measureEntries without a waveform, then pass each
 * report to judgeEntry with what it should stand near, the median or the entry it replaces.
 * Measuring must be finished before judging, since the median needs the loudness of all entries.
 * The reports point into the archive's own memory, so the archive must outlive them.
 */
#include "judge/Judge.h"

#include "convert/Loudness.h"
#include "convert/SoundReader.h"
#include "facts/Comparison.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// Measures one entry: for a page, with the envelope of its waveform and its true peak; to judge
// it (no columns), without either, which no flag needs.
EntryReport measureEntry(const TDRSObject& archive, int index, int columns)
{
    // The bytes are not copied: entry.bytes points into the archive's stream and is good only as
    // long as that stream keeps its memory.
    const TWAVStream& sound = *archive.Sounds(index);
    EntryReport entry;
    entry.index = index;
    entry.record = archive.Header().Directory[index];
    entry.bytes = sound.Memory();
    entry.size = static_cast<std::size_t>(sound.Size());
    entry.wav = inspectWAV(entry.bytes, entry.size);
    entry.measures = measureSound(entry.bytes, entry.size, columns, columns > 0);
    return entry;
}

// Hears of each entry measured, one at a time, whichever thread measured it.
class MeasuredOneByOne {
public:
    explicit MeasuredOneByOne(const EntryMeasured& measured) : measured(measured) {}
    void operator()()
    {
        // The lock is held while the callback runs, so the callback needs no lock of its own, but
        // a slow one holds up the other threads as they finish. An empty function is allowed and
        // skipped.
        const std::lock_guard lock(hearing);
        if (measured)
            measured();
    }

private:
    // Only a reference is kept, so the function must live as long as this object.
    const EntryMeasured& measured;
    std::mutex hearing;
};

bool isAllowed(const JudgingRules& rules, const AudioFlag& flag)
{
    // Index and kind must both match: allowing Length on entry 17 leaves its Loudness flag, and
    // the Length flag of other entries, in force.
    return std::any_of(rules.allowed.begin(), rules.allowed.end(),
                       [&](const AllowedFlag& allowed) { return allowed.index == flag.index && allowed.kind == flag.kind; });
}

// The member pointer chooses which list is joined, flags or allowed; entries keep their order, and
// so do the flags within each.
std::vector<AudioFlag> gathered(const std::vector<EntryReport>& entries, std::vector<AudioFlag> EntryReport::*which)
{
    std::vector<AudioFlag> all;
    for (const EntryReport& entry : entries)
        all.insert(all.end(), (entry.*which).begin(), (entry.*which).end());
    return all;
}

} // namespace

namespace {

// A WAV file of PCM or floats.
bool playableFormat(const WAVInfo& wav)
{
    // Among WAV format tags 1 is PCM, 3 is floating point and 65534 is the extensible form.
    const std::uint16_t tag = wav.formatTag;
    return wav.riffWave && wav.hasFormat() && (tag == 1 || tag == 3 || tag == 65534);
}

} // namespace

bool EntryReport::playable() const { return measures && playableFormat(wav); }

// An entry has measures exactly when it decodes.
bool playableSound(const std::uint8_t* bytes, std::size_t size)
{
    // The format is checked first, so no reader is opened for a file that fails it. This must give
    // the same answer as EntryReport::playable, which reads it off the measures instead.
    return playableFormat(inspectWAV(bytes, size)) && SoundReader(bytes, size).opened();
}

std::optional<double> EntryReport::loudness() const
{
    // Silence measures as minus infinity and is left out here, so it neither shifts the median nor
    // serves as a reference for a changed entry.
    if (!measures || !measures->hasFigures() || !measures->loudness || !std::isfinite(*measures->loudness))
        return std::nullopt;
    return measures->loudness;
}

const EntryReport& ArchiveReport::entry(int index) const
{
    // The index is searched for, not used as a position, because the report of a change holds only
    // some entries: with entries 3 and 17, entry 17 is at position 1.
    for (const EntryReport& entry : entries)
        if (entry.index == index)
            return entry;
    throw std::out_of_range("the report holds no entry " + std::to_string(index));
}

std::vector<AudioFlag> ArchiveReport::flags() const { return gathered(entries, &EntryReport::flags); }

std::vector<AudioFlag> ArchiveReport::allowed() const { return gathered(entries, &EntryReport::allowed); }

std::vector<std::pair<std::string, int>> ArchiveReport::formats() const
{
    std::map<std::string, int> counts;
    for (const EntryReport& entry : entries)
        ++counts[entry.wav.riffWave ? entry.wav.formatText() : "not a WAV file"];
    std::vector<std::pair<std::string, int>> formats(counts.begin(), counts.end());
    // The map hands the formats over sorted by name, and the stable sort keeps that order among
    // equal counts: A 2, B 5, C 2 becomes B, A, C.
    std::stable_sort(formats.begin(), formats.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return formats;
}

std::vector<int> everyEntry()
{
    std::vector<int> all(DRSEntryCount);
    for (int i = 0; i < DRSEntryCount; ++i)
        all[static_cast<std::size_t>(i)] = i;
    return all;
}

std::vector<EntryReport> measureEntries(const TDRSObject& archive, const std::vector<int>& which, int columns,
                                        const EntryMeasured& measured)
{
    // The vector has its full size before the threads start, so each writes only its own element
    // without a lock, and the results follow the order of `which`, whichever finishes first.
    std::vector<EntryReport> entries(which.size());
    MeasuredOneByOne hear(measured);
    // The lambda refers to locals of this function, so forEachInParallel must not return before
    // its last call is done.
    forEachInParallel(which.size(), [&](std::size_t i) {
        entries[i] = measureEntry(archive, which[i], columns);
        hear();
    });
    return entries;
}

std::optional<double> medianOf(const std::vector<EntryReport>& entries)
{
    std::vector<double> levels;
    for (const EntryReport& entry : entries)
        if (const std::optional<double> level = entry.loudness())
            levels.push_back(*level);
    return medianLoudness(levels);
}

void judgeEntry(EntryReport& entry, const JudgedAgainst& against, const JudgingRules& rules)
{
    // Both lists are made anew, so an entry can be judged again, by other rules or another
    // reference, without old flags staying behind.
    entry.flags = flagsOf(entry.index, entry.wav, entry.measures, against, rules);
    entry.allowed.clear();
    // The test also moves flags across: each one allowed is copied to `allowed` before it is
    // erased. That relies on erase_if asking once for each flag.
    std::erase_if(entry.flags, [&](const AudioFlag& flag) {
        const bool allowed = isAllowed(rules, flag);
        if (allowed)
            entry.allowed.push_back(flag);
        return allowed;
    });
}

void judgeAgainstMedian(ArchiveReport& report, std::optional<double> median)
{
    report.median = median;
    // {median} fills only the first field, so no replaced length is given and no Length flag can
    // arise. Without a median there is no Loudness flag either.
    for (EntryReport& entry : report.entries)
        judgeEntry(entry, {median}, report.rules);
}

void judgeAgainstReplaced(ArchiveReport& changed, const ArchiveReport& replaced, std::optional<double> median)
{
    changed.median = median;
    for (EntryReport& entry : changed.entries) {
        // Throws out_of_range when `replaced` lacks the index, so both reports must cover the same
        // entries.
        const EntryReport& old = replaced.entry(entry.index);
        // The final true sets byReplaced. An old entry that is silent or unmeasured gives no
        // loudness to compare with, and the median given here does not take its place.
        const JudgedAgainst against {median, old.loudness(),
                                     old.measures ? std::optional<double>(old.measures->seconds) : std::nullopt, true};
        judgeEntry(entry, against, changed.rules);
    }
}

ArchiveReport judgeArchive(const TDRSObject& archive, const JudgingRules& rules, const EntryMeasured& measured)
{
    // The 0 columns leave out the waveform and the true peak. The median starts empty and is set
    // by the next line, once every entry is measured.
    ArchiveReport judged {nullptr, {}, measureEntries(archive, everyEntry(), 0, measured), std::nullopt, rules};
    judgeAgainstMedian(judged, medianOf(judged.entries));
    return judged;
}

JudgedChange judgeChange(const TDRSObject& base, const TDRSObject& archive, const JudgingRules& rules,
                         const EntryMeasured& measured)
{
    const std::vector<int> changed = compareArchives(base, archive).differing;
    // Both reports are measured from the same list of indices, which gives each changed entry its
    // counterpart. The base is measured with an empty callback, so `measured` hears once for each
    // differing entry, not twice.
    JudgedChange judged {{nullptr, {}, measureEntries(archive, changed, 0, measured), std::nullopt, rules},
                         {nullptr, {}, measureEntries(base, changed, 0, {}), std::nullopt, rules}};
    // Only the changed entries are judged; those of the base keep their measures and carry no
    // flags.
    judgeAgainstReplaced(judged.changed, judged.replaced);
    return judged;
}
