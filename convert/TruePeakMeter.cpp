#include "convert/TruePeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr int Taps = 49;
constexpr std::size_t Block = 16384; // frames of one channel taken at a time
constexpr std::size_t Stretch = 256; // frames judged at once for whether they can hold the peak

// One phase of the interpolator: the taps that are not zero, each as how far back it reads and
// its coefficient, in the order the library sums them; and the most its output can be, as a share
// of the largest sample it reads (the sum of the coefficients' magnitudes, and a little over for
// the rounding of the sum).
struct Phase {
    std::vector<std::size_t> back;
    std::vector<double> coefficients;
    double gain = 0;
};

// The library's filter for an oversampling `factor`: tap j reads j / factor samples back for phase
// j % factor, and a coefficient the window leaves (near) zero is left out, as it leaves it out.
std::vector<Phase> phasesOf(int factor)
{
    std::vector<Phase> phases(static_cast<std::size_t>(factor));
    for (int j = 0; j < Taps; ++j) {
        const double m = double(j) - double(Taps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > 0.000000001)
            c = std::sin(m * std::numbers::pi / factor) / (m * std::numbers::pi / factor);
        c *= 0.5 * (1 - std::cos(2 * std::numbers::pi * j / (Taps - 1)));
        if (std::fabs(c) > 0.000000001) {
            Phase& phase = phases[static_cast<std::size_t>(j % factor)];
            phase.back.push_back(static_cast<std::size_t>(j / factor));
            phase.coefficients.push_back(c);
            phase.gain += std::fabs(c) * (1 + 1e-6);
        }
    }
    return phases;
}

const std::vector<Phase>& filterFor(int factor)
{
    static const std::array<std::vector<Phase>, 2> filters = {phasesOf(2), phasesOf(4)};
    return filters[factor == 4 ? 1 : 0];
}

// How many samples back the filter reads at most: (taps + factor - 1) / factor, as the library keeps.
std::size_t reachOf(int factor) { return static_cast<std::size_t>((Taps + factor - 1) / factor); }

// Loops over frames that the compiler runs several frames to an instruction: its cost model for
// -O2 leaves out loops of a length it cannot know. No fused multiply-add: the library rounds each
// product before it adds it, and so does this.
#if defined(__GNUC__) && !defined(__clang__)
#define ACROSS_FRAMES __attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic")))
#else
#define ACROSS_FRAMES
#endif

// The highest magnitude, as floats, of the phase's outputs for the frames at line[reach] on, each
// summed tap by tap as the library sums it (in double, from zero). A group of frames is summed at
// once, each frame's sum apart; `line` runs a group past the last frame, and what is summed there
// is dropped.
constexpr std::size_t Group = 8;
ACROSS_FRAMES double highestOfPhase(const Phase& phase, const float* __restrict line, std::size_t reach, std::size_t frames)
{
    const std::size_t taps = phase.back.size();
    double highest = 0;
    for (std::size_t f = 0; f < frames; f += Group) {
        double sums[Group] = {};
        for (std::size_t t = 0; t < taps; ++t) {
            const float* from = line + reach - phase.back[t] + f;
            const double c = phase.coefficients[t];
            for (std::size_t k = 0; k < Group; ++k)
                sums[k] += double(from[k]) * c;
        }
        for (std::size_t k = 0; k < std::min(Group, frames - f); ++k)
            highest = std::max(highest, double(std::fabs(float(sums[k]))));
    }
    return highest;
}

// A phase whose one tap is 1: its outputs are the samples, which the sample peak holds already.
bool isTheSamples(const Phase& phase) { return phase.coefficients.size() == 1 && phase.coefficients[0] == 1.0; }

} // namespace

TruePeakMeter::TruePeakMeter(int channels, int sampleRate)
    : channels(static_cast<std::size_t>(channels)), factor(sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 1),
      recent(this->channels, std::vector<float>(factor > 1 ? reachOf(factor) : 0, 0.0f))
{
}

void TruePeakMeter::add(const float* samples, std::size_t frames)
{
    for (std::size_t done = 0; done < frames; done += Block) {
        const std::size_t count = std::min(Block, frames - done);
        for (std::size_t c = 0; c < channels; ++c)
            addChannel(samples + done * channels, count, c);
    }
}

void TruePeakMeter::addChannel(const float* samples, std::size_t frames, std::size_t channel)
{
    std::vector<float>& kept = recent[channel];
    const std::size_t reach = kept.size();
    line.resize(reach + frames + Group);
    std::copy(kept.begin(), kept.end(), line.begin());
    // Each stretch's largest sample, and of the samples before it that its outputs read too.
    const std::size_t stretches = (frames + Stretch - 1) / Stretch;
    largest.assign(stretches, 0.0f);
    float before = 0;
    for (float sample : kept)
        before = std::max(before, std::fabs(sample));
    for (std::size_t s = 0; s < stretches; ++s) {
        float most = 0;
        for (std::size_t f = s * Stretch; f < std::min(frames, (s + 1) * Stretch); ++f) {
            const float sample = samples[f * channels + channel];
            line[reach + f] = sample;
            most = std::max(most, std::fabs(sample));
        }
        largest[s] = most;
    }
    for (std::size_t s = 0; s < stretches; ++s)
        highest = std::max(highest, double(largest[s]));
    if (factor == 1)
        return;
    // A stretch whose outputs cannot pass the highest so far, by the largest sample they read, is
    // passed over: most of a sound lies well under its loudest moment, which is taken first.
    order.resize(stretches);
    for (std::size_t s = 0; s < stretches; ++s)
        order[s] = {std::max(largest[s], s == 0 ? before : largest[s - 1]), s};
    std::sort(order.begin(), order.end(), std::greater<>());
    for (const auto& [reads, s] : order) {
        const std::size_t from = s * Stretch;
        for (const Phase& phase : filterFor(factor))
            if (!isTheSamples(phase) && double(reads) * phase.gain >= highest)
                highest = std::max(highest, highestOfPhase(phase, line.data() + from, reach, std::min(Stretch, frames - from)));
    }
    std::copy(line.begin() + std::ptrdiff_t(frames), line.begin() + std::ptrdiff_t(frames + reach), kept.begin());
}
