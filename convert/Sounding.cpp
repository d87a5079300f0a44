#include "convert/Sounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Frames of one stretch whose sums and extremes are kept, so that the end is found without
// reading the whole sound again.
constexpr std::int64_t StretchFrames = 4096;

constexpr float Highest = std::numeric_limits<float>::max();
// A silence is never narrower than this many of its format's codes: dither moves a silence that
// rests off zero by a code either way, and 8 bits cannot hold -60 dBFS.
constexpr float SilentCodes = 3;

// True when the band from `low` to `high`, with `lows` and `highs` in it, is still silence in
// every channel.
bool bandHolds(const std::vector<float>& low, const std::vector<float>& high, const float* lows, const float* highs,
               float band)
{
    for (std::size_t c = 0; c < low.size(); ++c)
        if (std::max(high[c], highs[c]) - std::min(low[c], lows[c]) > band)
            return false;
    return true;
}

void widen(std::vector<float>& low, std::vector<float>& high, const float* lows, const float* highs)
{
    for (std::size_t c = 0; c < low.size(); ++c) {
        low[c] = std::min(low[c], lows[c]);
        high[c] = std::max(high[c], highs[c]);
    }
}

// The level a band rests at; 0 for a band that holds nothing.
double middle(float low, float high) { return low <= high ? (double(low) + high) / 2 : 0.0; }

// What `count` frames at an end are to the silence of the band from `low` to `high` beside them:
// inside it; settling into it where it rests off zero; or sound. A settling is one move between
// zero, at the file's end beyond them, and the silence's level: its samples go that way and back
// no further in all than three times that level (a ramp goes once; a resampled jump rings a little
// about its level). `zeroFirst`: the frames run from the file's end towards the silence.
enum class Settlement { Within, Settles, Sounds };
Settlement settlementOf(const float* frames, std::int64_t count, const std::vector<float>& low, const std::vector<float>& high,
                        float band, bool zeroFirst)
{
    const std::size_t channels = low.size();
    std::vector<float> lowest = low, highest = high;
    bool within = true;
    for (std::int64_t f = 0; f < count && within; ++f) {
        const float* at = frames + std::size_t(f) * channels;
        within = bandHolds(lowest, highest, at, at, band);
        widen(lowest, highest, at, at);
    }
    if (within)
        return Settlement::Within;
    bool offZero = false;
    for (std::size_t c = 0; c < channels && count > 0; ++c) {
        const double rest = middle(low[c], high[c]);
        offZero = offZero || std::fabs(rest) > SilenceThreshold;
        double travelled = std::fabs(frames[c] - (zeroFirst ? 0.0 : rest)) +
                           std::fabs(frames[std::size_t(count - 1) * channels + c] - (zeroFirst ? rest : 0.0));
        for (std::int64_t f = 1; f < count; ++f)
            travelled += std::fabs(frames[std::size_t(f) * channels + c] - frames[std::size_t(f - 1) * channels + c]);
        if (travelled > 3 * std::fabs(rest) + band)
            return Settlement::Sounds;
    }
    return offZero ? Settlement::Settles : Settlement::Sounds;
}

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
    const bool soundsCentred = std::any_of(channels.begin(), channels.end(), [this](const ChannelSpan& channel) {
        return channel.high - channel.low > band;
    });
    if (!soundsCentred)
        return false;
    // Each silence at an end is brought to rest at zero and the sound to its mean: the step between
    // the silence's sample beside the sound and the sound's edge, both moved, stays within the
    // threshold of the sound's own steps or the step it made there.
    auto meets = [this](double edge, double mean, double beside, double rest) {
        return std::fabs((edge - mean) - (beside - rest)) <= std::max(ownStep, std::fabs(edge - beside)) + SilenceThreshold;
    };
    return std::all_of(channels.begin(), channels.end(), [&](const ChannelSpan& channel) {
        return meets(channel.first, channel.mean, channel.before, channel.restBefore) &&
               meets(channel.last, channel.mean, channel.after, channel.restAfter);
    });
}

SoundingFinder::SoundingFinder(int channels, int rate, float code)
    : channelCount(channels), shortestSilence(std::llround(ShortestSilence * rate)), settling(std::llround(Settling * rate)),
      leadLow(std::size_t(channels), Highest), leadHigh(std::size_t(channels), -Highest), previous(std::size_t(channels), 0.0f)
{
    sounding.rate = rate;
    sounding.band = std::max(2 * float(SilenceThreshold), SilentCodes * code);
    sounding.channels.resize(std::size_t(channels));
}

bool SoundingFinder::stillSilent(const float* samples) const
{
    return bandHolds(leadLow, leadHigh, samples, samples, sounding.band);
}

// Whether the first frames, which may settle, belong to the silence that follows them: they lie
// in its band, or settle into a level off zero.
bool SoundingFinder::settlesIntoSilence() const
{
    return settlementOf(lead.data(), std::min(settling, frame), leadLow, leadHigh, sounding.band, true) != Settlement::Sounds;
}

// The sound starts here, where the silence before it breaks, or where it began when what rested
// before was too short to be a silence.
void SoundingFinder::startAt(const float* samples)
{
    if (frame < settling + shortestSilence)
        return startFromTheFirst();
    started = true;
    sounding.start = frame;
    for (std::size_t c = 0; c < sounding.channels.size(); ++c) {
        sounding.channels[c].restBefore = middle(leadLow[c], leadHigh[c]);
        sounding.channels[c].first = samples[c];
        sounding.channels[c].before = previous[c];
    }
    lead = {};
}

// The sound starts with its first frame: what came before the frame at hand is taken again.
void SoundingFinder::startFromTheFirst()
{
    started = true;
    sounding.start = 0;
    for (std::size_t c = 0; c < sounding.channels.size(); ++c)
        sounding.channels[c].first = lead[c];
    if (frame > 0)
        addSounding(lead.data(), frame, 0);
    lead = {};
}

// Takes `count` frames from frame `at` on into what the stretches hold, a stretch at a time.
void SoundingFinder::addSounding(const float* samples, std::int64_t count, std::int64_t at)
{
    const auto channels = std::size_t(channelCount);
    while (count > 0) {
        const std::int64_t taken = std::min(count, (at / StretchFrames + 1) * StretchFrames - at);
        const auto index = std::size_t((at / StretchFrames) - (sounding.start / StretchFrames));
        if (index == stretches.size())
            stretches.push_back({std::vector<double>(channels, 0.0), std::vector<float>(channels, Highest),
                                 std::vector<float>(channels, -Highest)});
        Stretch& stretch = stretches[index];
        for (std::size_t c = 0; c < channels; ++c) {
            double sum = 0;
            // The first frame of the sounding part has no step into it.
            float low = stretch.low[c], high = stretch.high[c], before = at == sounding.start ? samples[c] : previous[c];
            float step = 0;
            for (std::int64_t f = 0; f < taken; ++f) {
                const float sample = samples[std::size_t(f) * channels + c];
                sum += sample;
                low = std::min(low, sample);
                high = std::max(high, sample);
                step = std::max(step, std::fabs(sample - before));
                before = sample;
            }
            stretch.sums[c] += sum;
            stretch.low[c] = low;
            stretch.high[c] = high;
            stretch.step = std::max(stretch.step, double(step));
            previous[c] = before;
        }
        samples += std::size_t(taken) * channels;
        count -= taken;
        at += taken;
    }
}

void SoundingFinder::add(const float* samples, std::int64_t frames)
{
    const auto channels = std::size_t(channelCount);
    std::int64_t i = 0;
    for (; i < frames && !started; ++i, ++frame) {
        const float* at = samples + std::size_t(i) * channels;
        // Once the silence after the first frames is long enough to be one, it tells what they were.
        if (frame == settling + shortestSilence && !settlesIntoSilence())
            startFromTheFirst();
        if (started)
            break;
        // The first frames may settle; from then on the band of the silence is kept until it breaks.
        if (frame < settling || stillSilent(at)) {
            if (frame >= settling)
                widen(leadLow, leadHigh, at, at);
            std::copy(at, at + channels, previous.begin());
            if (frame < settling + shortestSilence)
                lead.insert(lead.end(), at, at + channels);
            continue;
        }
        startAt(at);
        break;
    }
    if (i < frames) {
        addSounding(samples + std::size_t(i) * channels, frames - i, frame);
        frame += frames - i;
    }
}

std::int64_t SoundingFinder::stretchStart(std::size_t k) const
{
    return std::max(sounding.start, (sounding.start / StretchFrames + std::int64_t(k)) * StretchFrames);
}

// Stretch `k`, read again and walked back from `to` while the silence after the sound holds:
// where the sound ends in it, with what it holds up to there; nothing when all of it is silence.
std::optional<SoundingFinder::EndStretch> SoundingFinder::endIn(std::size_t k, std::int64_t to, std::vector<float>& tailLow,
                                                                std::vector<float>& tailHigh, const ReadAgain& readAgain) const
{
    const auto channels = std::size_t(channelCount);
    const std::int64_t from = stretchStart(k);
    if (to <= from)
        return std::nullopt;
    const std::int64_t before = from > sounding.start ? 1 : 0; // the frame before, for the step into it
    std::vector<float> held(std::size_t(to - from + before) * channels);
    readAgain(from - before, to - from + before, held.data());
    auto at = [&](std::int64_t f) { return &held[std::size_t(f - from + before) * channels]; };
    std::int64_t f = to - 1;
    for (; f >= from && bandHolds(tailLow, tailHigh, at(f), at(f), sounding.band); --f)
        widen(tailLow, tailHigh, at(f), at(f));
    if (f < from)
        return std::nullopt;
    EndStretch found {f + 1, {std::vector<double>(channels, 0.0), std::vector<float>(channels, Highest),
                              std::vector<float>(channels, -Highest)},
                      std::vector<float>(at(f), at(f) + channels)};
    for (std::int64_t g = from; g <= f; ++g)
        for (std::size_t c = 0; c < channels; ++c) {
            found.held.sums[c] += at(g)[c];
            found.held.low[c] = std::min(found.held.low[c], at(g)[c]);
            found.held.high[c] = std::max(found.held.high[c], at(g)[c]);
            if (g > sounding.start)
                found.held.step = std::max(found.held.step, double(std::fabs(at(g)[c] - at(g - 1)[c])));
        }
    return found;
}

// The sounding part ends at `end`: what `held` holds of its last stretch, and the stretches before it.
void SoundingFinder::takeSounding(const Stretch& held, std::size_t before, std::int64_t end, const std::vector<float>& last)
{
    sounding.end = end;
    sounding.ownStep = held.step;
    for (std::size_t j = 0; j < before; ++j)
        sounding.ownStep = std::max(sounding.ownStep, stretches[j].step);
    for (std::size_t c = 0; c < sounding.channels.size(); ++c) {
        ChannelSpan& channel = sounding.channels[c];
        double sum = held.sums[c];
        channel.low = held.low[c];
        channel.high = held.high[c];
        for (std::size_t j = 0; j < before; ++j) {
            sum += stretches[j].sums[c];
            channel.low = std::min(channel.low, stretches[j].low[c]);
            channel.high = std::max(channel.high, stretches[j].high[c]);
        }
        channel.mean = sum / double(end - sounding.start);
        channel.last = last[c];
    }
}

// Whether the sound ends at `end`: with a silence after it long enough to be one, which the last
// frames, from `settled`, lie in or settle out of. The silence's band must be long enough without
// them where they settle.
bool SoundingFinder::endsAt(std::int64_t end, std::int64_t settled, const std::vector<float>& tailLow,
                            const std::vector<float>& tailHigh, const ReadAgain& readAgain) const
{
    if (end == frame)
        return true;
    if (frame - end < shortestSilence)
        return false;
    // They follow the silence: the first of them lies nearest it.
    std::vector<float> last(std::size_t(frame - settled) * std::size_t(channelCount));
    readAgain(settled, frame - settled, last.data());
    switch (settlementOf(last.data(), frame - settled, tailLow, tailHigh, sounding.band, false)) {
    case Settlement::Within:
        return true;
    case Settlement::Settles:
        return settled - end >= shortestSilence;
    case Settlement::Sounds:
        break;
    }
    return false;
}

// Walks the stretches back from the end while the silence after the sound holds all they held;
// the stretch where it stops is read again, frame by frame from its end, to find the last frame
// that sounds. The last frames settle and belong to the silence, outside its band.
void SoundingFinder::findEnd(const ReadAgain& readAgain)
{
    const auto channels = std::size_t(channelCount);
    std::vector<float> tailLow(channels, Highest), tailHigh(channels, -Highest);
    // A sound too short to hold a silence after it has no frames that settle either.
    const bool settles = frame - sounding.start > settling + shortestSilence;
    const std::int64_t settled = settles ? frame - settling : frame;
    std::size_t k = std::size_t((settled - 1) / StretchFrames - sounding.start / StretchFrames);
    std::optional<EndStretch> found = endIn(k, settled, tailLow, tailHigh, readAgain);
    while (!found && k > 0) {
        const Stretch& stretch = stretches[k - 1];
        if (bandHolds(tailLow, tailHigh, stretch.low.data(), stretch.high.data(), sounding.band))
            widen(tailLow, tailHigh, stretch.low.data(), stretch.high.data());
        else
            found = endIn(k - 1, stretchStart(k), tailLow, tailHigh, readAgain);
        --k;
    }
    if (found && endsAt(found->end, settled, tailLow, tailHigh, readAgain)) {
        takeSounding(found->held, k, found->end, found->last);
    } else if (found) {
        // What rests after it is too short to be a silence, or ends in a click: the sound runs to the end.
        takeSounding({std::vector<double>(channels, 0.0), std::vector<float>(channels, Highest),
                      std::vector<float>(channels, -Highest)},
                     stretches.size(), frame, previous);
        return;
    } else {
        // Everything from the start rests in one band: the sound is the one step at its start.
        std::vector<float> first;
        for (const ChannelSpan& channel : sounding.channels)
            first.push_back(channel.first);
        takeSounding({std::vector<double>(first.begin(), first.end()), first, first}, 0, sounding.start + 1, first);
    }
    if (sounding.end == frame)
        return;
    std::vector<float> after(channels);
    readAgain(sounding.end, 1, after.data());
    for (std::size_t c = 0; c < channels; ++c) {
        sounding.channels[c].restAfter = middle(tailLow[c], tailHigh[c]);
        sounding.channels[c].after = after[c];
    }
}

Sounding SoundingFinder::finish(const ReadAgain& readAgain)
{
    sounding.frames = frame;
    if (!started && frame > 0 && frame <= settling + shortestSilence && !settlesIntoSilence())
        startFromTheFirst();
    if (!started) {
        sounding.start = sounding.end = frame;
        for (std::size_t c = 0; c < sounding.channels.size(); ++c)
            sounding.channels[c].restBefore = sounding.channels[c].restAfter = middle(leadLow[c], leadHigh[c]);
        return sounding;
    }
    findEnd(readAgain);
    return sounding;
}

Sounding findSounding(const float* samples, std::int64_t frames, int channels, int rate, float code)
{
    SoundingFinder finder(channels, rate, code);
    finder.add(samples, frames);
    return finder.finish([&](std::int64_t from, std::int64_t count, float* out) {
        std::copy(samples + from * channels, samples + (from + count) * channels, out);
    });
}
