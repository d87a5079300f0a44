#include "report/PageModel.h"

#include "convert/Loudness.h"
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
        const std::lock_guard lock(hearing);
        if (measured)
            measured();
    }

private:
    const EntryMeasured& measured;
    std::mutex hearing;
};

// Measures the entries of `which` with `columns` columns of envelope, hearing of each.
std::vector<EntryReport> measureEntries(const TDRSObject& archive, const std::vector<int>& which, int columns,
                                        const EntryMeasured& measured)
{
    std::vector<EntryReport> entries(which.size());
    MeasuredOneByOne hear(measured);
    forEachInParallel(which.size(), [&](std::size_t i) {
        entries[i] = measureEntry(archive, which[i], columns);
        hear();
    });
    return entries;
}

// The entries of `which` of a page, measured for its waveforms.
ArchiveReport pageEntries(const LoadedArchive& archive, const std::vector<int>& which, const JudgingRules& rules,
                          const EntryMeasured& measured)
{
    return {&archive, archiveFacts(archive), measureEntries(archive.archive, which, WaveformColumns, measured),
            std::nullopt, rules};
}

// The median of the entries' loudness.
std::optional<double> medianOf(const std::vector<EntryReport>& entries)
{
    std::vector<double> levels;
    for (const EntryReport& entry : entries)
        if (const std::optional<double> level = entry.loudness())
            levels.push_back(*level);
    return medianLoudness(levels);
}

// Flags each entry, judging its loudness against `median`, and its length against `replaced`'s
// entry of the same index where given.
void judgeEntries(ArchiveReport& report, std::optional<double> median, const ArchiveReport* replaced = nullptr)
{
    report.median = median;
    for (EntryReport& entry : report.entries) {
        JudgedAgainst against {median};
        if (replaced) {
            const EntryReport& old = replaced->entry(entry.index);
            against.replacedSeconds = old.measures ? std::optional<double>(old.measures->seconds) : std::nullopt;
        }
        entry.flags = flagsOf(entry.index, entry.wav, entry.measures, against, report.rules);
    }
}

// The loudness of every entry of `archive`: the measured ones' from their measures, the others
// measured for it alone, hearing of each.
std::vector<std::optional<double>> loudnessOfEvery(const TDRSObject& archive, const ArchiveReport& measuredEntries,
                                                   const EntryMeasured& measured)
{
    std::vector<std::optional<double>> loudness(DRSEntryCount);
    std::vector<bool> known(DRSEntryCount, false);
    for (const EntryReport& entry : measuredEntries.entries) {
        loudness[std::size_t(entry.index)] = entry.measures ? entry.measures->loudness : std::nullopt;
        known[std::size_t(entry.index)] = true;
    }
    std::vector<int> unknown;
    for (int index : everyEntry())
        if (!known[std::size_t(index)])
            unknown.push_back(index);
    MeasuredOneByOne hear(measured);
    forEachInParallel(unknown.size(), [&](std::size_t i) {
        const TWAVStream& sound = *archive.Sounds(unknown[i]);
        loudness[std::size_t(unknown[i])] = measureLoudness(sound.Memory(), static_cast<std::size_t>(sound.Size()));
        hear();
    });
    return loudness;
}

} // namespace

bool EntryReport::playable() const
{
    const std::uint16_t tag = wav.formatTag;
    return measures && wav.riffWave && wav.hasFormat() && (tag == 1 || tag == 3 || tag == 65534);
}

std::optional<double> EntryReport::loudness() const
{
    if (!measures || !measures->hasFigures() || !measures->loudness || !std::isfinite(*measures->loudness))
        return std::nullopt;
    return measures->loudness;
}

const EntryReport& ArchiveReport::entry(int index) const
{
    for (const EntryReport& entry : entries)
        if (entry.index == index)
            return entry;
    throw std::out_of_range("the report holds no entry " + std::to_string(index));
}

std::vector<AudioFlag> ArchiveReport::flags() const
{
    std::vector<AudioFlag> all;
    for (const EntryReport& entry : entries)
        all.insert(all.end(), entry.flags.begin(), entry.flags.end());
    return all;
}

std::vector<std::pair<std::string, int>> ArchiveReport::formats() const
{
    std::map<std::string, int> counts;
    for (const EntryReport& entry : entries)
        ++counts[entry.wav.riffWave ? entry.wav.formatText() : "not a WAV file"];
    std::vector<std::pair<std::string, int>> formats(counts.begin(), counts.end());
    std::stable_sort(formats.begin(), formats.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return formats;
}

std::vector<AudioFlag> Review::changedFlags() const
{
    std::vector<AudioFlag> flags;
    for (int index : comparison.differing) {
        const std::vector<AudioFlag>& now = after.entry(index).flags;
        flags.insert(flags.end(), now.begin(), now.end());
    }
    return flags;
}

std::size_t Review::flaggedChanges() const
{
    return static_cast<std::size_t>(std::count_if(comparison.differing.begin(), comparison.differing.end(),
                                                  [this](int index) { return !after.entry(index).flags.empty(); }));
}

std::optional<double> Review::loudnessChange(int index) const
{
    const std::optional<double> was = before.entry(index).loudness(), is = after.entry(index).loudness();
    if (!was || !is)
        return std::nullopt;
    return *is - *was;
}

Review::Repairs Review::repairsOf(int index) const
{
    const std::optional<SoundMeasures>&was = before.entry(index).measures, &is = after.entry(index).measures;
    if (!was || !is || was->silent || is->silent)
        return {};
    // A trim makes the sound shorter by what it cut; a raise alone shortens its silences too, by
    // lifting their quietest parts, and is no trim. Less than half a millisecond, or an offset
    // that was no offset, is no repair.
    double shorter = was->seconds - is->seconds;
    auto trimmed = [&shorter](double then, double now) {
        const double cut = std::min(then - now, shorter);
        shorter -= std::max(cut, 0.0);
        return cut > 0.0005 ? cut : 0.0;
    };
    const double leading = trimmed(was->leadingSilence, is->leadingSilence);
    const double trailing = trimmed(was->trailingSilence, is->trailingSilence);
    const bool centred = std::fabs(was->dcOffset) > 0.001 && std::fabs(is->dcOffset) < std::fabs(was->dcOffset) / 2;
    return {leading, trailing, centred ? was->dcOffset - is->dcOffset : 0.0};
}

std::vector<int> everyEntry()
{
    std::vector<int> all(DRSEntryCount);
    for (int i = 0; i < DRSEntryCount; ++i)
        all[static_cast<std::size_t>(i)] = i;
    return all;
}

ArchiveReport reportArchive(const LoadedArchive& archive, const JudgingRules& rules, const EntryMeasured& measured)
{
    ArchiveReport report = pageEntries(archive, everyEntry(), rules, measured);
    judgeEntries(report, medianOf(report.entries));
    return report;
}

ArchiveReport judgeArchive(const TDRSObject& archive, const JudgingRules& rules, const EntryMeasured& measured)
{
    ArchiveReport judged {nullptr, {}, measureEntries(archive, everyEntry(), 0, measured), std::nullopt, rules};
    judgeEntries(judged, medianOf(judged.entries));
    return judged;
}

JudgedChange judgeChange(const TDRSObject& base, const TDRSObject& archive, const JudgingRules& rules,
                         const EntryMeasured& measured)
{
    const std::vector<int> changed = compareArchives(base, archive).differing;
    JudgedChange judged {{nullptr, {}, measureEntries(archive, changed, 0, measured), std::nullopt, rules}, {}};
    const std::vector<EntryReport> replaced = measureEntries(base, changed, 0, {});
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const std::optional<SoundMeasures>& old = replaced[i].measures;
        const std::optional<double> loudness = replaced[i].loudness();
        judged.replacedLoudness.push_back(loudness);
        const JudgedAgainst against {std::nullopt, loudness, old ? std::optional<double>(old->seconds) : std::nullopt, true};
        EntryReport& entry = judged.changed.entries[i];
        entry.flags = flagsOf(entry.index, entry.wav, entry.measures, against, rules);
    }
    return judged;
}

Review reviewChange(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const JudgingRules& rules,
                    const EntryMeasured& measured)
{
    Review review;
    review.comparison = compareArchives(oldArchive.archive, newArchive.archive);
    const std::vector<int>& changed = review.comparison.differing;
    review.after = pageEntries(newArchive, changed, rules, measured);
    review.before = pageEntries(oldArchive, changed, rules, {});
    // Every sound is judged against the new archive's median, which takes the loudness of all.
    review.loudness = loudnessOfEvery(newArchive.archive, review.after, measured);
    std::vector<double> levels;
    for (const std::optional<double>& level : review.loudness)
        if (level)
            levels.push_back(*level);
    const std::optional<double> median = medianLoudness(levels);
    judgeEntries(review.before, median);
    judgeEntries(review.after, median, &review.before);
    std::vector<EntryReport*> shown;
    for (ArchiveReport* side : {&review.before, &review.after})
        for (EntryReport& entry : side->entries)
            shown.push_back(&entry);
    forEachInParallel(shown.size(), [&](std::size_t i) { shown[i]->spectrogram = spectrogramOf(shown[i]->bytes, shown[i]->size); });
    return review;
}
