#include "report/PageModel.h"

#include "convert/Loudness.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The entries of `which` of a page, measured for its waveforms.
ArchiveReport pageEntries(const LoadedArchive& archive, const std::vector<int>& which, const JudgingRules& rules,
                          const EntryMeasured& measured)
{
    return {&archive, archiveFacts(archive), measureEntries(archive.archive, which, WaveformColumns, measured),
            std::nullopt, rules};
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
    std::mutex hearing;
    forEachInParallel(unknown.size(), [&](std::size_t i) {
        const TWAVStream& sound = *archive.Sounds(unknown[i]);
        loudness[std::size_t(unknown[i])] = measureLoudness(sound.Memory(), static_cast<std::size_t>(sound.Size()));
        const std::lock_guard lock(hearing);
        if (measured)
            measured();
    });
    return loudness;
}

} // namespace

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

ArchiveReport reportArchive(const LoadedArchive& archive, const JudgingRules& rules, const EntryMeasured& measured)
{
    ArchiveReport report = pageEntries(archive, everyEntry(), rules, measured);
    judgeAgainstMedian(report, medianOf(report.entries));
    return report;
}

Review reviewChange(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const JudgingRules& rules,
                    const EntryMeasured& measured)
{
    Review review;
    review.comparison = compareArchives(oldArchive.archive, newArchive.archive);
    const std::vector<int>& changed = review.comparison.differing;
    review.after = pageEntries(newArchive, changed, rules, measured);
    review.before = pageEntries(oldArchive, changed, rules, {});
    // The chart shows the new archive's median, which takes the loudness of all; each change is
    // judged against the entry it replaces, and the old side alone.
    review.loudness = loudnessOfEvery(newArchive.archive, review.after, measured);
    std::vector<double> levels;
    for (const std::optional<double>& level : review.loudness)
        if (level)
            levels.push_back(*level);
    judgeAgainstReplaced(review.after, review.before, medianLoudness(levels));
    judgeAgainstMedian(review.before, std::nullopt);
    const std::size_t count = changed.size();
    review.oldSpectrograms.resize(count);
    review.newSpectrograms.resize(count);
    forEachInParallel(2 * count, [&](std::size_t i) {
        const EntryReport& entry = (i < count ? review.before : review.after).entries[i % count];
        (i < count ? review.oldSpectrograms : review.newSpectrograms)[i % count] = spectrogramOf(entry.bytes, entry.size);
    });
    return review;
}
