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
// How far beyond its band a crest may depart, in bands, and still be smooth (see Clipping.h).
constexpr float Steepness = 16;
// The furthest beyond a run that it is judged by.
constexpr std::int64_t FurthestBeyond = 8;

} // namespace

ClippingFinder::ClippingFinder(int channelCount, float top, float step)
    : channels(std::size_t(std::max(channelCount, 0))), top(top), step(step)
{
}

void ClippingFinder::judge(const Pending& run)
{
    if (std::min(run.departedBefore, run.furthestAfter) < Steepness * run.band)
        return;
    runs.push_back({run.level, run.length});
    // Runs below half the peak so far never count: let go now and then, so that memory stays small.
    if (runs.size() >= sweepAt) {
        std::erase_if(runs, [this](const FlatRun& flat) { return std::fabs(flat.level) < peak / 2; });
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

int ClippingFinder::add(std::size_t index, float sample)
{
    Channel& channel = channels[index];
    peak = std::max(peak, std::fabs(sample));
    for (Pending& run : channel.pending)
        if (--run.wait == 0) {
            run.furthestAfter = std::fabs(sample - run.level);
            judge(run);
        }
    std::erase_if(channel.pending, [](const Pending& run) { return run.wait <= 0; });

    if (channel.length > 0 && std::max(channel.high, sample) - std::min(channel.low, sample) <= channel.band) {
        channel.low = std::min(channel.low, sample);
        channel.high = std::max(channel.high, sample);
        // Long enough to count: what came before it is kept, to judge how steeply it was entered.
        if (++channel.length == FlatRunLength) {
            channel.beforeCount = std::min<std::int64_t>(channel.seen - (FlatRunLength - 1), FurthestBeyond);
            for (std::int64_t i = 0; i < channel.beforeCount; ++i)
                channel.before[i] = channel.history[(channel.seen - FlatRunLength - i) % Behind];
        }
    } else {
        endRun(channel, sample);
        channel.low = channel.high = sample;
        channel.length = 1;
        channel.beforeCount = 0;
        channel.band = std::max(RelativeBand * std::fabs(sample), BandCodes * (step > 0 ? step : FloatCode));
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

void ClippingFinder::addFrames(const float* samples, std::int64_t frames)
{
    const std::size_t count = channels.size();
    for (std::int64_t frame = 0; frame < frames; ++frame)
        for (std::size_t c = 0; c < count; ++c)
            add(c, samples[std::size_t(frame) * count + c]);
}

ClippingFound ClippingFinder::finish()
{
    ClippingFound found;
    found.clippedSamples = clipped;
    float highest = 0;
    for (const FlatRun& run : runs)
        if (std::fabs(run.level) >= peak / 2 && run.level != 0) {
            found.flatPeakSamples += run.length;
            highest = std::max(highest, std::fabs(run.level));
        }
    found.flatPeakLevel = highest > 0 ? 20 * std::log10(double(highest)) : -std::numeric_limits<double>::infinity();
    return found;
}
