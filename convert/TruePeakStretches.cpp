/*
 * Filters a sound block by block, so that `feed` gets the loud blocks with their surroundings and
 * the rest is dropped. add() cuts the input into blocks, take() judges each against the highest
 * sample so far, and keep() remembers its last frames. That highest carries over from call to
 * call, so blocks must come in playing order.
 */
#include "convert/TruePeakStretches.h"

#include <algorithm>
#include <cmath>

TruePeakStretches::TruePeakStretches(int channels, Feed feed)
    : channels(static_cast<std::size_t>(channels)), feed(std::move(feed))
{
    recent.reserve(Context * this->channels);
}

void TruePeakStretches::add(const float* samples, std::size_t frames)
{
    for (std::size_t at = 0; at < frames; at += Block) {
        const std::size_t count = std::min(Block, frames - at);
        // Judged before it is kept: `recent` must still end just before this block when it is
        // handed on as the lead-in.
        take(samples + at * channels, count);
        keep(samples + at * channels, count);
    }
}

void TruePeakStretches::take(const float* samples, std::size_t frames)
{
    float peak = 0;
    for (std::size_t i = 0; i < frames * channels; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    highest = std::max(highest, peak);
    // Below this, no value the interpolator makes of the block reaches half the highest sample.
    if (peak * 2 * GainBound >= highest) {
        if (!feeding && !recent.empty())
            feed(recent.data(), recent.size() / channels);
        feed(samples, frames);
        feeding = true;
        tailLeft = Context;
        return;
    }
    if (feeding) {
        // A block shorter than what is left, say 40 frames of 64, leaves 24 for the next.
        const std::size_t tail = std::min(tailLeft, frames);
        feed(samples, tail);
        tailLeft -= tail;
        feeding = tailLeft > 0;
    }
}

void TruePeakStretches::keep(const float* samples, std::size_t frames)
{
    const std::size_t kept = std::min(frames, Context);
    const float* from = samples + (frames - kept) * channels;
    recent.insert(recent.end(), from, from + kept * channels);
    const std::size_t most = Context * channels;
    if (recent.size() > most)
        recent.erase(recent.begin(), recent.begin() + std::ptrdiff_t(recent.size() - most));
}
