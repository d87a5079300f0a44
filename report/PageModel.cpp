/*
 * Gathers the data of a report page before anything is rendered. Both kinds of page measure their
 * entries through pageEntries and then have them judged: reportArchive takes all entries,
 * reviewChange only those that differ between two archives. A review then adds the loudness of the
 * whole new archive, how each change came about and a pair of spectrograms for each change. Work
 * on single entries is spread over threads, each task writing only its own element of a vector
 * sized beforehand.
 */
#include "report/PageModel.h"

#include "convert/Loudness.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The entries of `which` of a page, measured for its waveforms; its facts from `facts`, where
// given, once they are measured.
ArchiveReport pageEntries(const LoadedArchive& archive, const std::vector<int>& which, const JudgingRules& rules,
                          const EntryMeasured& measured, const std::function<ArchiveFacts()>& facts = {})
{
    // The report keeps a pointer to `archive`, which must outlive it.
    ArchiveReport report {&archive, {}, measureEntries(archive.archive, which, WaveformColumns, measured), std::nullopt, rules};
    report.facts = facts ? facts() : archiveFacts(archive);
    return report;
}

// The loudness of every entry of `archive`: the measured ones' from their measures, the others
// measured for it alone, hearing of each.
std::vector<std::optional<double>> loudnessOfEvery(const TDRSObject& archive, const ArchiveReport& measuredEntries,
                                                   const EntryMeasured& measured)
{
    std::vector<std::optional<double>> loudness(DRSEntryCount);
    std::vector<bool> known(DRSEntryCount, false);
    for (const EntryReport& entry : measuredEntries.entries) {
        // An entry measured without result stays empty but still counts as known, so it is not
        // measured a second time.
        loudness[std::size_t(entry.index)] = entry.measures ? entry.measures->loudness : std::nullopt;
        known[std::size_t(entry.index)] = true;
    }
    std::vector<int> unknown;
    for (int index : everyEntry())
        if (!known[std::size_t(index)])
            unknown.push_back(index);
    // Calls to `measured` come from several threads and are made one at a time; the loudness
    // itself needs no lock, as each task has its own element.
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

// How each changed entry came to be: told by the samples of the old, the new and, where fix
// changed it, the entry before fix.
void tellChanges(Review& review)
{
    const std::vector<int>& changed = review.comparison.differing;
    review.changes.resize(changed.size());
    forEachInParallel(changed.size(), [&](std::size_t i) {
        const EntryReport &old = review.before.entry(changed[i]), &now = review.after.entry(changed[i]);
        EntryChange& change = review.changes[i];
        change.repair = repairBetween(old.bytes, old.size, now.bytes, now.size);
        if (!review.beforeFix)
            return;
        const EntryReport& unfixed = review.beforeFix->entry(changed[i]);
        // Same bytes before and after fix: fix left this entry alone, and `beforeFix` stays null
        // to say so.
        if (std::equal(unfixed.bytes, unfixed.bytes + unfixed.size, now.bytes, now.bytes + now.size))
            return;
        // Points into `review.beforeFix`, so that report must not be replaced while the changes
        // are in use.
        change.beforeFix = &unfixed;
        change.fix = repairBetween(unfixed.bytes, unfixed.size, now.bytes, now.size);
        change.beforeFixRepair = repairBetween(old.bytes, old.size, unfixed.bytes, unfixed.size);
    });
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
    // Counts entries, not flags: an entry with three flags adds three to changedFlags but one
    // here.
    return static_cast<std::size_t>(std::count_if(comparison.differing.begin(), comparison.differing.end(),
                                                  [this](int index) { return !after.entry(index).flags.empty(); }));
}

std::optional<double> Review::loudnessChange(int index) const
{
    // `index` must be a changed entry's, since both reports hold only those. From -23 to -20 LUFS
    // gives +3.
    const std::optional<double> was = before.entry(index).loudness(), is = after.entry(index).loudness();
    if (!was || !is)
        return std::nullopt;
    return *is - *was;
}

ArchiveReport reportArchive(const LoadedArchive& archive, const JudgingRules& rules, const EntryMeasured& measured,
                            const std::function<ArchiveFacts()>& facts)
{
    ArchiveReport report = pageEntries(archive, everyEntry(), rules, measured, facts);
    // The median needs the loudness of all entries, so judging waits until they are measured.
    judgeAgainstMedian(report, medianOf(report.entries));
    return report;
}

Review reviewChange(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const JudgingRules& rules,
                    const EntryMeasured& measured, const LoadedArchive* beforeFix)
{
    Review review;
    review.comparison = compareArchives(oldArchive.archive, newArchive.archive);
    // A reference into the review itself: `comparison` must stay untouched from here on.
    const std::vector<int>& changed = review.comparison.differing;
    // Only the new side is given `measured`; loudnessOfEvery later passes it on for the remaining
    // entries, and the old side reports nothing.
    review.after = pageEntries(newArchive, changed, rules, measured);
    review.before = pageEntries(oldArchive, changed, rules, {});
    // The chart shows the new archive's median, which takes the loudness of all; each change is
    // judged against the entry it replaces, and the old side alone.
    review.loudness = loudnessOfEvery(newArchive.archive, review.after, measured);
    // Entries without a loudness are left out rather than counted as some level.
    std::vector<double> levels;
    for (const std::optional<double>& level : review.loudness)
        if (level)
            levels.push_back(*level);
    judgeAgainstReplaced(review.after, review.before, medianLoudness(levels));
    judgeAgainstMedian(review.before, std::nullopt);
    // Neither waveform columns nor judging here, as tellChanges needs just the bytes and sizes.
    if (beforeFix)
        review.beforeFix = ArchiveReport {beforeFix, {}, measureEntries(beforeFix->archive, changed, 0), std::nullopt, rules};
    // Reads all the reports set above, so it has to follow them.
    tellChanges(review);
    const std::size_t count = changed.size();
    review.oldSpectrograms.resize(count);
    review.newSpectrograms.resize(count);
    // The first `count` tasks are the old sounds, the rest the new: with 3 changes, task 4 is the
    // new sound of the second. This relies on both reports holding their entries in the order of
    // `changed`. With no changes no task runs, so nothing is divided by zero.
    forEachInParallel(2 * count, [&](std::size_t i) {
        const EntryReport& entry = (i < count ? review.before : review.after).entries[i % count];
        (i < count ? review.oldSpectrograms : review.newSpectrograms)[i % count] = spectrogramOf(entry.bytes, entry.size);
    });
    return review;
}
