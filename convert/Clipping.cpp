#include "convert/Clipping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Samples a run must hold to be a flat peak.
constexpr std::int64_t FlatRunLength = 3;
// A run's band: this share of its level, and never fewer than this many codes (of 16 bits for floats).
constexpr float RelativeBand = 0.01f;
constexpr float BandCodes = 4;
constexpr float FloatCode = 1.0f / 32768;
// The coarsest code a sound's finest step is taken for: of 8 bits.
constexpr float CoarsestCode = 1.0f / 128;
// How far beyond its band a crest may depart, in bands, and still be smooth (see Clipping.h).
constexpr float Steepness = 16;
// The runs that count lie at no less than this share of the sound's peak: a clipped level is its
// peak, or a little under the ripples a resampling adds at its corners.
constexpr float LowestClippedShare = 0.75f;
// Below this share of the peak so far a sample is in no run that could lie at LowestClippedShare
// of the final peak, its band taken into account.
constexpr float Unreachable = LowestClippedShare * (1 - RelativeBand) * 0.99f;
// The runs of one clipped level lie within this share of it of one another.
constexpr float ClusterWidth = 0.02f;
// The furthest beyond a run that it is judged by.
constexpr std::int64_t FurthestBeyond = 8;

} // namespace

ClippingFinder::ClippingFinder(int channelCount, float top, float step)
    : channels(std::size_t(std::max(channelCount, 0))), top(top), step(step), code(step > 0 ? step : FloatCode),
      finest(CoarsestCode)
{
}

void ClippingFinder::judge(const Pending& run)
{
    if (std::min(run.departedBefore, run.furthestAfter) < Steepness * run.band)
        return;
    runs.push_back({run.level, run.length});
    // Runs too far below the peak so far never count: let go now and then, so that memory stays small.
    if (runs.size() >= sweepAt) {
        std::erase_if(runs, [this](const FlatRun& flat) { return std::fabs(flat.level) < LowestClippedShare * peak; });
        sweepAt = std::max(KeptRuns, 2 * runs.size());
    }
}

// A run that has ended is judged once the sound has gone as far beyond its end as beyond its
// start; `next` is the first sample after it.
void ClippingFinder::endRun(Channel& channel, float next)
{
    if (channel.length < FlatRunLength)
        return;
    const std::int64_t beyond = std::min<std::int64_t>((channel.length + 1) / 2, FurthestBeyond);
    if (channel.beforeCount < beyond)
        return; // the sound starts on it: nothing shows how it was entered
    const float level = (channel.low + channel.high) / 2;
    Pending run {level, channel.band, channel.length, std::fabs(channel.before[beyond - 1] - level), beyond - 1,
                 std::fabs(next - level)};
    if (run.wait == 0)
        judge(run);
    else
        channel.pending.push_back(run);
}

int ClippingFinder::take(Channel& channel, float sample)
{
    const float level = std::fabs(sample);
    peak = std::max(peak, level);
    // The finest step the sound has taken so far, down to a code: 8 bits kept in 16 move by 256.
    if (finest > code && channel.seen > 0)
        if (const float moved = std::fabs(sample - channel.history[(channel.seen - 1) % Behind]); moved > 0)
            finest = std::max(std::min(finest, moved), code);
    if (!channel.pending.empty())
        takePending(channel, sample);

    // A sample far below the peak so far is in no run that could count, nor at full scale.
    if (level < Unreachable * peak) {
        if (channel.length > 0)
            endRun(channel, sample);
        channel.length = 0;
        channel.history[channel.seen % Behind] = sample;
        ++channel.seen;
        channel.atTopSign = channel.atTopLength = 0;
        return 0;
    }
    if (channel.length > 0 && std::max(channel.high, sample) - std::min(channel.low, sample) <= channel.band) {
        channel.low = std::min(channel.low, sample);
        channel.high = std::max(channel.high, sample);
        // Long enough to count: what came before it is kept, to judge how steeply it was entered.
        if (++channel.length == FlatRunLength) {
            channel.beforeCount = std::min<std::int64_t>(std::int64_t(channel.seen) - (FlatRunLength - 1), FurthestBeyond);
            for (std::int64_t i = 0; i < channel.beforeCount; ++i)
                channel.before[i] = channel.history[(channel.seen - FlatRunLength - std::uint64_t(i)) % Behind];
        }
    } else {
        endRun(channel, sample);
        channel.low = channel.high = sample;
        channel.length = 1;
        channel.beforeCount = 0;
        channel.band = std::max(RelativeBand * level, BandCodes * finest);
    }
    channel.history[channel.seen % Behind] = sample;
    ++channel.seen;

    // Floats cannot clip where they are stored: past full scale is a peak over it instead.
    if (step <= 0)
        return 0;
    const int at = sample >= top ? 1 : sample <= -1.0f ? -1 : 0;
    if (at == 0 || at != channel.atTopSign) {
        channel.atTopSign = at;
        channel.atTopLength = at ? 1 : 0;
        return 0;
    }
    const int added = ++channel.atTopLength == 2 ? 2 : 1;
    clipped += added;
    return added;
}

// The runs waiting for the sample they are judged by hear of this one.
void ClippingFinder::takePending(Channel& channel, float sample)
{
    for (Pending& run : channel.pending)
        if (--run.wait == 0) {
            run.furthestAfter = std::fabs(sample - run.level);
            judge(run);
        }
    std::erase_if(channel.pending, [](const Pending& run) { return run.wait <= 0; });
}

// Takes the samples of one channel from the first on that lie below Unreachable of the peak so far,
// where no run is under way and none waits to be judged, as take() would one by one: none of them
// can be in a run that counts, so only the finest step, the history and the count move. Returns
// how many it took: none where a run is under way or waits.
std::int64_t ClippingFinder::takeQuiet(Channel& channel, const float* samples, std::size_t stride, std::int64_t frames)
{
    if (!channel.pending.empty() || channel.length > 0)
        return 0;
    const float quiet = Unreachable * peak;
    std::int64_t taken = 0;
    while (taken < frames && std::fabs(samples[std::size_t(taken) * stride]) < quiet)
        ++taken;
    if (taken == 0)
        return 0;
    if (finest > code) {
        float previous = channel.seen > 0 ? channel.history[(channel.seen - 1) % Behind] : samples[0];
        for (std::int64_t i = channel.seen > 0 ? 0 : 1; i < taken; ++i) {
            const float sample = samples[std::size_t(i) * stride];
            if (const float moved = std::fabs(sample - previous); moved > 0)
                finest = std::max(std::min(finest, moved), code);
            previous = sample;
        }
    }
    for (std::int64_t i = std::max<std::int64_t>(0, taken - Behind); i < taken; ++i)
        channel.history[(channel.seen + std::uint64_t(i)) % Behind] = samples[std::size_t(i) * stride];
    channel.seen += std::uint64_t(taken);
    channel.atTopSign = channel.atTopLength = 0;
    return taken;
}

void ClippingFinder::addFrames(const float* samples, std::int64_t frames, const ClippedAt& clippedAt)
{
    // A channel at a time, its state held apart from the samples, so that it stays at hand: each
    // quiet stretch in one step, the rest sample by sample.
    const std::size_t count = channels.size();
    for (std::size_t c = 0; c < count; ++c) {
        Channel channel = std::move(channels[c]);
        for (std::int64_t frame = 0; frame < frames;) {
            const float* at = samples + std::size_t(frame) * count + c;
            if (channel.length == 0 && channel.pending.empty() && std::fabs(*at) < Unreachable * peak) {
                frame += takeQuiet(channel, at, count, frames - frame);
                continue;
            }
            if (take(channel, *at) && clippedAt)
                clippedAt(frame, c);
            ++frame;
        }
        channels[c] = std::move(channel);
    }
}

// The samples of the runs of one sign that lie at one level, the level that holds most of them:
// a clipper flattens every peak at the same level, where noise makes a run now and then at any.
ClippingFinder::Cluster ClippingFinder::largestCluster(const std::vector<float>& levels,
                                                       const std::vector<std::int64_t>& lengths) const
{
    Cluster largest;
    std::int64_t inside = 0;
    for (std::size_t first = 0, last = 0; last < levels.size(); ++last) {
        inside += lengths[last];
        while (levels[last] - levels[first] > ClusterWidth * levels[last])
            inside -= lengths[first++];
        if (inside > largest.samples)
            largest = {inside, levels[last]};
    }
    return largest;
}

ClippingFound ClippingFinder::finish()
{
    ClippingFound found;
    found.clippedSamples = clipped;
    found.peak = peak;
    // The runs near the peak, each sign apart, by level.
    std::sort(runs.begin(), runs.end(), [](const FlatRun& a, const FlatRun& b) { return std::fabs(a.level) < std::fabs(b.level); });
    Cluster highest;
    for (const float sign : {1.0f, -1.0f}) {
        std::vector<float> levels;
        std::vector<std::int64_t> lengths;
        for (const FlatRun& run : runs)
            if (run.level * sign >= LowestClippedShare * peak && run.level != 0) {
                levels.push_back(std::fabs(run.level));
                lengths.push_back(run.length);
            }
        const Cluster cluster = largestCluster(levels, lengths);
        found.flatPeakSamples += cluster.samples;
        highest.level = std::max(highest.level, cluster.level);
    }
    found.flatPeakLevel = highest.level > 0 ? 20 * std::log10(double(highest.level)) : -std::numeric_limits<double>::infinity();
    return found;
}
