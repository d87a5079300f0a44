#include "convert/Sounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The widest band of samples that is still silence: the threshold either side of its level.
constexpr float SilentBand = 2 * SilenceThreshold;
// Frames of one stretch whose sums and extremes are kept, so that the end is found without
// reading the whole sound again.
constexpr std::int64_t StretchFrames = 4096;

constexpr float Highest = std::numeric_limits<float>::max();

// The lowest and highest sample of a band that grows from one end of a sound inwards.
struct Band {
    std::vector<float> low, high;
    explicit Band(int channels) : low(std::size_t(channels), Highest), high(std::size_t(channels), -Highest) {}
    // True when the band with `lows` and `highs` in it is still silence in every channel.
    bool holds(const float* lows, const float* highs) const
    {
        for (std::size_t c = 0; c < low.size(); ++c)
            if (std::max(high[c], highs[c]) - std::min(low[c], lows[c]) > SilentBand)
                return false;
        return true;
    }
    bool holds(const float* frame) const { return holds(frame, frame); }
    void take(const float* lows, const float* highs)
    {
        for (std::size_t c = 0; c < low.size(); ++c) {
            low[c] = std::min(low[c], lows[c]);
            high[c] = std::max(high[c], highs[c]);
        }
    }
    void take(const float* frame) { take(frame, frame); }
    double middle(std::size_t c) const { return low[c] <= high[c] ? (double(low[c]) + high[c]) / 2 : 0.0; }
};

} // namespace

double Sounding::offset() const
{
    double furthest = 0;
    for (const ChannelSpan& channel : channels)
        if (std::fabs(channel.mean) > std::fabs(furthest))
            furthest = channel.mean;
    return furthest;
}

bool Sounding::offsetRemovable() const
{
    if (silent() || double(end - start) < ShortestOffsetSpan * rate)
        return false;
    const bool soundsCentred = std::any_of(channels.begin(), channels.end(), [](const ChannelSpan& channel) {
        return channel.high - channel.low > SilentBand;
    });
    if (!soundsCentred)
        return false;
    // Each silence at an end rests at zero once the offset is gone, within the threshold of it.
    auto meets = [this](double edge, double mean, double rest) {
        return std::fabs(edge - mean) <= std::max(ownStep, std::fabs(edge - rest)) + SilenceThreshold;
    };
    return std::all_of(channels.begin(), channels.end(), [&](const ChannelSpan& channel) {
        return meets(channel.first, channel.mean, channel.restBefore) && meets(channel.last, channel.mean, channel.restAfter);
    });
}

SoundingFinder::SoundingFinder(int channels, int rate)
    : channelCount(channels), shortestSilence(std::llround(ShortestSilence * rate)), leadLow(std::size_t(channels), Highest), leadHigh(std::size_t(channels), -Highest),
      previous(std::size_t(channels), 0.0f)
{
    sounding.rate = rate;
    sounding.channels.resize(std::size_t(channels));
}

// The sound starts here, or where it began when what rested before was too short to be a silence.
void SoundingFinder::startAt(const float* samples)
{
    started = true;
    const bool silenceBefore = frame >= shortestSilence;
    sounding.start = silenceBefore ? frame : 0;
    for (std::size_t c = 0; c < sounding.channels.size(); ++c) {
        ChannelSpan& channel = sounding.channels[c];
        channel.restBefore = silenceBefore ? (double(leadLow[c]) + leadHigh[c]) / 2 : 0.0;
        channel.first = silenceBefore || frame == 0 ? samples[c] : lead[c];
    }
    if (!silenceBefore)
        for (std::int64_t at = 0; at < frame; ++at)
            addSounding(&lead[std::size_t(at) * std::size_t(channelCount)], at);
    lead = {};
}

void SoundingFinder::addSounding(const float* samples, std::int64_t at)
{
    const auto index = std::size_t((at / StretchFrames) - (sounding.start / StretchFrames));
    if (index == stretches.size())
        stretches.push_back({std::vector<double>(std::size_t(channelCount), 0.0), std::vector<float>(std::size_t(channelCount), Highest),
                             std::vector<float>(std::size_t(channelCount), -Highest)});
    Stretch& stretch = stretches[index];
    for (std::size_t c = 0; c < std::size_t(channelCount); ++c) {
        const float sample = samples[c];
        stretch.sums[c] += sample;
        stretch.low[c] = std::min(stretch.low[c], sample);
        stretch.high[c] = std::max(stretch.high[c], sample);
        if (at > sounding.start)
            stretch.step = std::max(stretch.step, double(std::fabs(sample - previous[c])));
        previous[c] = sample;
    }
}

void SoundingFinder::add(const float* samples, std::int64_t frames)
{
    const auto channels = std::size_t(channelCount);
    for (std::int64_t i = 0; i < frames; ++i, ++frame) {
        const float* at = samples + std::size_t(i) * channels;
        if (!started) {
            bool silent = true;
            for (std::size_t c = 0; c < channels && silent; ++c)
                silent = std::max(leadHigh[c], at[c]) - std::min(leadLow[c], at[c]) <= SilentBand;
            if (silent) {
                for (std::size_t c = 0; c < channels; ++c) {
                    leadLow[c] = std::min(leadLow[c], at[c]);
                    leadHigh[c] = std::max(leadHigh[c], at[c]);
                }
                if (frame < shortestSilence)
                    lead.insert(lead.end(), at, at + channels);
                continue;
            }
            startAt(at);
        }
        addSounding(at, frame);
    }
}

// Walks the stretches back from the end while the silence after the sound holds all they held;
// the stretch where it stops is read again, frame by frame from its end, to find the last frame
// that sounds.
void SoundingFinder::findEnd(const ReadAgain& readAgain)
{
    const auto channels = std::size_t(channelCount);
    Band tail(channelCount);
    std::size_t k = stretches.size();
    while (k > 0 && tail.holds(stretches[k - 1].low.data(), stretches[k - 1].high.data())) {
        --k;
        tail.take(stretches[k].low.data(), stretches[k].high.data());
    }
    std::vector<double> sums(channels, 0.0);
    std::vector<float> low(channels, Highest), high(channels, -Highest);
    double step = 0;
    if (k == 0) {
        // Everything from the start rests within one band: the sound is the one step at its start.
        sounding.end = sounding.start + 1;
        for (std::size_t c = 0; c < channels; ++c)
            sums[c] = low[c] = high[c] = sounding.channels[c].first;
    } else {
        const std::int64_t from = std::max(sounding.start, (sounding.start / StretchFrames + std::int64_t(k) - 1) * StretchFrames);
        const std::int64_t to = std::min(frame, from - from % StretchFrames + StretchFrames);
        const std::int64_t before = from > sounding.start ? 1 : 0; // the frame before, for the step into it
        std::vector<float> held(std::size_t(to - from + before) * channels);
        readAgain(from - before, to - from + before, held.data());
        std::int64_t f = to - 1;
        for (; f > from && tail.holds(&held[std::size_t(f - from + before) * channels]); --f)
            tail.take(&held[std::size_t(f - from + before) * channels]);
        sounding.end = f + 1;
        for (std::int64_t g = from; g < sounding.end; ++g) {
            const float* at = &held[std::size_t(g - from + before) * channels];
            for (std::size_t c = 0; c < channels; ++c) {
                sums[c] += at[c];
                low[c] = std::min(low[c], at[c]);
                high[c] = std::max(high[c], at[c]);
                if (g > sounding.start)
                    step = std::max(step, double(std::fabs(at[c] - at[std::ptrdiff_t(c) - std::ptrdiff_t(channels)])));
            }
        }
        for (std::size_t c = 0; c < channels; ++c)
            sounding.channels[c].last = held[std::size_t(sounding.end - 1 - from + before) * channels + c];
        for (std::size_t j = 0; j + 1 < k; ++j) {
            step = std::max(step, stretches[j].step);
            for (std::size_t c = 0; c < channels; ++c) {
                sums[c] += stretches[j].sums[c];
                low[c] = std::min(low[c], stretches[j].low[c]);
                high[c] = std::max(high[c], stretches[j].high[c]);
            }
        }
    }
    if (sounding.end < frame && frame - sounding.end < shortestSilence) {
        takeWhole();
        return;
    }
    sounding.ownStep = step;
    const double length = double(sounding.end - sounding.start);
    for (std::size_t c = 0; c < channels; ++c) {
        ChannelSpan& channel = sounding.channels[c];
        channel.mean = sums[c] / length;
        channel.low = low[c];
        channel.high = high[c];
        channel.restAfter = sounding.end < frame ? tail.middle(c) : 0.0;
        if (k == 0)
            channel.last = channel.first;
    }
}

void SoundingFinder::takeWhole()
{
    const auto channels = std::size_t(channelCount);
    sounding.end = frame;
    sounding.ownStep = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        ChannelSpan& channel = sounding.channels[c];
        double sum = 0;
        channel.low = Highest;
        channel.high = -Highest;
        for (const Stretch& stretch : stretches) {
            sum += stretch.sums[c];
            channel.low = std::min(channel.low, stretch.low[c]);
            channel.high = std::max(channel.high, stretch.high[c]);
        }
        channel.mean = sum / double(frame - sounding.start);
        channel.last = previous[c];
        channel.restAfter = 0;
    }
    for (const Stretch& stretch : stretches)
        sounding.ownStep = std::max(sounding.ownStep, stretch.step);
}

Sounding SoundingFinder::finish(const ReadAgain& readAgain)
{
    sounding.frames = frame;
    if (!started) {
        sounding.start = sounding.end = frame;
        for (std::size_t c = 0; c < sounding.channels.size(); ++c)
            sounding.channels[c].restBefore = sounding.channels[c].restAfter =
                frame > 0 ? (double(leadLow[c]) + leadHigh[c]) / 2 : 0.0;
        return sounding;
    }
    findEnd(readAgain);
    return sounding;
}

Sounding findSounding(const float* samples, std::int64_t frames, int channels, int rate)
{
    SoundingFinder finder(channels, rate);
    finder.add(samples, frames);
    return finder.finish([&](std::int64_t from, std::int64_t count, float* out) {
        std::copy(samples + from * channels, samples + (from + count) * channels, out);
    });
}
