/*
 * Settles what loudness an entry is brought to, given either as a figure or as the bytes of a
 * sound to measure. The constructor does the slow work once, loading a second archive or measuring
 * the median. After that, referenceFor only picks by the target's kind.
 */
#include "edit/LoudnessTargets.h"

#include "archive/EntryNumbers.h"
#include "convert/Loudness.h"
#include "convert/SoundMeasures.h"
#include "judge/Figures.h"
#include "platform/Exception.h"
#include "platform/Parallel.h"

#include <limits>

namespace {

// The median loudness of the archive's entries, as check judges it.
std::optional<double> medianOf(const TDRSObject& archive)
{
    // An entry that gives no loudness keeps its slot at minus infinity, so slot and entry number
    // stay equal.
    std::vector<double> levels(DRSEntryCount, -std::numeric_limits<double>::infinity());
    // Each call writes only its own slot, so the workers need no lock.
    forEachInParallel(levels.size(), [&](std::size_t i) {
        const TWAVStream& entry = *archive.Sounds(static_cast<int>(i));
        levels[i] = measureLoudness(entry.Memory(), static_cast<std::size_t>(entry.Size()))
                        .value_or(-std::numeric_limits<double>::infinity());
    });
    return medianLoudness(levels);
}

LoudnessReference referenceOf(const TDRSObject& archive, int index, const std::string& name)
{
    const TWAVStream& entry = *archive.Sounds(index);
    return {entry.Memory(), static_cast<std::size_t>(entry.Size()), name};
}

} // namespace

LoudnessTargets::LoudnessTargets(const LoudnessTarget& target, const TDRSObject& archive, std::string archiveName,
                                 const LoadedArchive* base, std::optional<double> measuredMedian)
    : target(target), archive(archive), archiveName(std::move(archiveName)), base(base), median(measuredMedian)
{
    if (target.kind == LoudnessTarget::Kind::SameEntryIn || target.kind == LoudnessTarget::Kind::Entry)
        loadArchive(named, target.archive, FileAccess::Read);
    // A median the caller already measured spares a pass over all entries. Raising when there is
    // none lets referenceFor count on a value for this kind.
    if (target.kind == LoudnessTarget::Kind::Median && !median && !(median = medianOf(archive)))
        throw Exception("cannot match the archive's median loudness: no entry has a loudness");
}

LoudnessReference LoudnessTargets::referenceFor(int index) const
{
    switch (target.kind) {
    case LoudnessTarget::Kind::Replaced:
        // Without a base the reference is the entry's own present bytes, so its loudness must be
        // taken before a repair replaces them.
        return base ? referenceOf(base->archive, index, entryLabel(index) + " of " + base->path)
                    : referenceOf(archive, index, entryLabel(index) + (archiveName.empty() ? "" : " of " + archiveName));
    case LoudnessTarget::Kind::Median:
        // Null bytes with a figure set mean there is nothing left to measure.
        return {nullptr, 0, "the archive's median (" + lufsText(median) + ")", median};
    case LoudnessTarget::Kind::SameEntryIn:
        return referenceOf(named.archive, index, entryLabel(index) + " of " + named.path);
    // `index` plays no part here: with a target index of 5, entries 2 and 9 are both matched to
    // entry 5.
    case LoudnessTarget::Kind::Entry:
        return referenceOf(named.archive, target.index, entryLabel(target.index) + " of " + named.path);
    case LoudnessTarget::Kind::Figure:
        break;
    }
    return {nullptr, 0, lufsText(target.lufs), target.lufs};
}
