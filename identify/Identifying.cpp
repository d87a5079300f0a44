/*
 * Finds which archive entries sound in a recording. hearEntry turns an entry into features at
 * several speeds, and hearClip does the same for the recording at one. From there two paths part:
 * rankEntries scores the entries against a short clip by their best partial overlap, while
 * everyEntryHeard slides whole entries along a longer recording, collects their peaks and settles
 * which one holds each stretch. Work is spread over entries in parallel, and sorting afterwards
 * puts the results in order.
 */
#include "identify/Identifying.h"

#include "identify/Listening.h"
#include "identify/Matching.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <mutex>

const std::vector<double>& listeningSpeeds()
{
    // The entry's own speed must stay first: hearEntry takes the front one for ownScore, and on
    // equal scores the earlier speed wins. heardAt looks speeds up here by position, so this order
    // is also that of HeardEntry::speeds.
    static const std::vector<double> speeds = {1.0, 0.9875, 1.0125, 0.975, 1.025, 0.9625, 1.0375, 0.95, 1.05};
    return speeds;
}

HeardEntry hearEntry(int index, const std::uint8_t* image, std::size_t size)
{
    HeardEntry entry {index, {}};
    for (double speed : listeningSpeeds()) {
        const std::optional<std::vector<float>> heard = listenTo(image, size, speed);
        // One speed that fails drops them all, so an entry has either the full list or none and
        // positions never shift.
        if (!heard)
            return {index, {}};
        entry.speeds.push_back(featuresOf(*heard));
    }
    // Two sounds of equal length have a single placing, so at most one score comes back; none does
    // when the entry is under ShortestFrames, and its own score is then 0.
    const std::vector<double> own = scoresAlong(entry.speeds.front(), entry.speeds.front(), ShortestFrames);
    entry.ownScore = own.empty() ? 0 : own.front();
    return entry;
}

std::vector<HeardEntry> hearArchive(const TDRSObject& archive)
{
    std::vector<HeardEntry> entries(static_cast<std::size_t>(DRSEntryCount));
    // Each task writes its own slot, sized beforehand, so no lock is needed and the position
    // equals the entry's index.
    forEachInParallel(entries.size(), [&](std::size_t i) {
        const TWAVStream& entry = *archive.Sounds(int(i));
        entries[i] = hearEntry(int(i), entry.Memory(), std::size_t(entry.Size()));
    });
    return entries;
}

const char* matchWords(const EntryHeard& heard)
{
    return heard.sure ? "a sure match" : heard.shapeScore >= LikelyScore ? "a likely match" : "unlikely";
}

namespace {

// The entry heard from where it begins in the clip, or from the clip's start when the clip begins
// within it, to the end of the stretch that matched.
EntryHeard heardAt(const HeardEntry& entry, std::size_t speed, const Alignment& place)
{
    // Steps back from the matched stretch to where the entry would begin, stopping at 0 so the
    // unsigned value cannot wrap. With clipFrame 100, entryFrame 30 and 50 frames, it begins at
    // frame 70, 0.56 s, and lasts 80 frames, 0.64 s.
    const std::size_t from = place.clipFrame - std::min(place.clipFrame, place.entryFrame);
    EntryHeard heard {entry.index, place.score, double(from) / FeatureRate,
                      double(place.clipFrame + place.frames - from) / FeatureRate, listeningSpeeds()[speed]};
    heard.shapeScore = place.score;
    return heard;
}

} // namespace

HeardClip hearClip(const std::vector<float>& samples)
{
    HeardClip heard {featuresOf(samples), {}};
    heard.median = medianBands(heard.features);
    return heard;
}

std::vector<EntryHeard> rankEntries(const std::vector<HeardEntry>& entries, const HeardClip& clip)
{
    std::vector<std::optional<EntryHeard>> best(entries.size());
    forEachInParallel(entries.size(), [&](std::size_t i) {
        for (std::size_t speed = 0; speed < entries[i].speeds.size(); ++speed) {
            const Alignment place = bestAlignment(clip.features, entries[i].speeds[speed], ShortestFrames);
            if (!place.frames)
                continue;
            EntryHeard heard = heardAt(entries[i], speed, place);
            // A shape score of 0.2 with an agreement of 0.5 becomes 0.3. The speed is chosen by
            // this raised score, and shapeScore stays that of the chosen speed.
            heard.score *= 1 + PitchWeight * pitchAgreement(clip.features, clip.median, entries[i].speeds[speed], place);
            if (!best[i] || heard.score > best[i]->score)
                best[i] = heard;
        }
    });
    std::vector<EntryHeard> ranked;
    for (const std::optional<EntryHeard>& heard : best)
        if (heard)
            ranked.push_back(*heard);
    // Stable, so equal scores keep the archive's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const EntryHeard& a, const EntryHeard& b) { return a.score > b.score; });
    if (!ranked.empty()) {
        double rival = 0;
        // The list is ordered by the raised score, so the strongest shape among the others may
        // stand anywhere in it. A first entry at 0.40 is sure against a rival at 0.30 (0.375
        // needed) but not at 0.33 (0.4125). With no other entry, SureScore alone decides.
        for (std::size_t k = 1; k < ranked.size(); ++k)
            rival = std::max(rival, ranked[k].shapeScore);
        ranked.front().sure = ranked.front().shapeScore >= SureScore && ranked.front().shapeScore >= SureRatio * rival;
    }
    return ranked;
}

namespace {

// The sure matches of one entry along a recording: each place that scores best within the entry's
// own length around it.
std::vector<EntryHeard> peaksOf(const HeardEntry& entry, const HeardClip& recording)
{
    // best[at] is the highest score over the speeds with the entry beginning at recording frame
    // `at`, and bestSpeed[at] the speed that gave it.
    std::vector<double> best;
    std::vector<std::size_t> bestSpeed;
    std::size_t frames = 0;
    for (std::size_t speed = 0; speed < entry.speeds.size(); ++speed) {
        if (entry.speeds[speed].frames > recording.frames())
            continue; // heard whole within the recording only
        const std::vector<double> scores = scoresAlong(recording.features, entry.speeds[speed], ShortestFrames);
        // A faster version is shorter and fits at more places, so the arrays grow as needed; new
        // places start at 0.
        if (best.size() < scores.size()) {
            best.resize(scores.size(), 0);
            bestSpeed.resize(scores.size(), speed);
        }
        for (std::size_t at = 0; at < scores.size(); ++at)
            if (scores[at] > best[at]) {
                best[at] = scores[at];
                bestSpeed[at] = speed;
            }
        frames = std::max(frames, entry.speeds[speed].frames);
    }
    std::vector<EntryHeard> peaks;
    const std::size_t reach = std::max<std::size_t>(frames / 2, 1);
    for (std::size_t at = 0; at < best.size(); ++at) {
        // Places from LikelyScore up are kept even when not sure, because everyEntryHeard needs
        // them as rivals.
        if (best[at] < LikelyScore)
            continue;
        // With a reach of 40, place 100 is compared with 60 to 140. An equal score does not rule
        // it out, so the first of several equals is taken, and the skip below resumes at 141, past
        // the others.
        const std::size_t from = at > reach ? at - reach : 0, to = std::min(best.size(), at + reach + 1);
        if (*std::max_element(best.begin() + std::ptrdiff_t(from), best.begin() + std::ptrdiff_t(to)) > best[at])
            continue;
        peaks.push_back(heardAt(entry, bestSpeed[at], {best[at], at, 0, entry.speeds[bestSpeed[at]].frames}));
        // An entry scoring 0.6 against itself is sure from 0.24; one scoring 0.5 would need 0.2,
        // but AlongLeast holds it to 0.22.
        peaks.back().sure = best[at] >= AlongScore || (best[at] >= AlongLeast && best[at] >= AlongShare * entry.ownScore);
        at += reach; // one match a stretch
    }
    return peaks;
}

bool overlap(const EntryHeard& a, const EntryHeard& b)
{
    // Negative when the two do not touch. Sharing exactly half of the shorter one is not yet an
    // overlap.
    const double shared = std::min(a.at + a.seconds, b.at + b.seconds) - std::max(a.at, b.at);
    return shared > 0.5 * std::min(a.seconds, b.seconds);
}

} // namespace

std::vector<EntryHeard> everyEntryHeard(const std::vector<HeardEntry>& entries, const HeardClip& recording)
{
    std::vector<EntryHeard> found;
    std::mutex keeping;
    forEachInParallel(entries.size(), [&](std::size_t i) {
        std::vector<EntryHeard> peaks = peaksOf(entries[i], recording);
        // Peaks are computed outside the lock, which guards just the append; they arrive in
        // whatever order the threads finish.
        const std::lock_guard lock(keeping);
        found.insert(found.end(), peaks.begin(), peaks.end());
    });
    // The better of two entries heard over one stretch, the same every run.
    std::sort(found.begin(), found.end(), [](const EntryHeard& a, const EntryHeard& b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    });
    // A stretch goes to the best entry heard over it, and to none when another comes too near it.
    std::vector<EntryHeard> kept;
    for (const EntryHeard& heard : found) {
        if (!heard.sure || std::any_of(kept.begin(), kept.end(), [&](const EntryHeard& other) { return overlap(heard, other); }))
            continue;
        // A better entry over the stretch, or one nearly as good, leaves it to none: the better one
        // may have gone for a rival of its own.
        const bool rivalled = std::any_of(found.begin(), found.end(), [&](const EntryHeard& other) {
            // Looks through all that was found, sure or not, kept or not. A score of 0.40 falls to
            // a rival at 0.35 (0.42 needed) but stands against 0.33 (0.396). The entry's own other
            // peaks are no rivals.
            return other.index != heard.index && overlap(heard, other) && heard.score < AlongRatio * other.score;
        });
        if (!rivalled)
            kept.push_back(heard);
    }
    std::sort(kept.begin(), kept.end(), [](const EntryHeard& a, const EntryHeard& b) { return a.at < b.at; });
    return kept;
}
