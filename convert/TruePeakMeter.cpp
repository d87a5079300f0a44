#include "convert/TruePeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace {

constexpr int Taps = 49;
constexpr std::size_t Block = 16384; // frames of one channel taken at a time
constexpr std::size_t Stretch = 256; // frames judged at once for whether they can hold the peak

// One phase of the interpolator: the taps that are not zero, each as how far back it reads and
// its coefficient, in the order the library sums them, and as a float for a first, rough sum; and
// the most its output can be, as a share of the largest sample it reads (the sum of the
// coefficients' magnitudes, and a little over for the rounding of the sum).
struct Phase {
    std::vector<std::size_t> back;
    std::vector<double> coefficients;
    std::vector<float> roughCoefficients;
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
            phase.roughCoefficients.push_back(float(c));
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
// -O2 leaves out loops of a length it cannot know. The exact sums have no fused multiply-add: the
// library rounds each product before it adds it, and so do they.
#if defined(__GNUC__) && !defined(__clang__)
#define ACROSS_FRAMES __attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic", "fp-contract=off")))
#define ROUGHLY_ACROSS_FRAMES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"), optimize("vect-cost-model=dynamic")))
#else
#define ACROSS_FRAMES
#define ROUGHLY_ACROSS_FRAMES
#endif

// Frames summed at once; `line` runs a group past the last frame, and what is summed there is
// dropped.
constexpr std::size_t Group = 8;
constexpr std::size_t RoughGroup = 64;

// The highest magnitude, as floats, of the phase's outputs for the frames at line[reach] on, each
// summed tap by tap as the library sums it (in double, from zero).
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

// Eight floats summed in one instruction, as many of them at once as keep the adder busy.
using Floats = float __attribute__((vector_size(32)));
constexpr std::size_t Lanes = 8;
constexpr std::size_t RoughVectors = RoughGroup / Lanes;

// The same, summed in float, fused or not: off from the exact by no more than roundingBound says.
// It sums whole groups, so it may take in outputs up to a group past `frames` (which `line` holds),
// which can only raise it.
ROUGHLY_ACROSS_FRAMES float roughlyHighestOfPhase(const Phase& phase, const float* __restrict line, std::size_t reach,
                                                  std::size_t frames)
{
    const std::size_t taps = phase.back.size();
    Floats highest[RoughVectors] = {};
    for (std::size_t f = 0; f < frames; f += RoughGroup) {
        Floats sums[RoughVectors] = {};
        for (std::size_t t = 0; t < taps; ++t) {
            const float* from = line + reach - phase.back[t] + f;
            const Floats c = Floats {} + phase.roughCoefficients[t];
#pragma GCC unroll 8
            for (std::size_t v = 0; v < RoughVectors; ++v) {
                Floats samples;
                std::memcpy(&samples, from + v * Lanes, sizeof samples);
                sums[v] += samples * c;
            }
        }
#pragma GCC unroll 8
        for (std::size_t v = 0; v < RoughVectors; ++v) {
            const Floats magnitude = sums[v] < 0 ? -sums[v] : sums[v];
            highest[v] = magnitude > highest[v] ? magnitude : highest[v];
        }
    }
    float most = 0;
    for (const Floats& lanes : highest)
        for (std::size_t k = 0; k < Lanes; ++k)
            most = std::max(most, lanes[k]);
    return most;
}

// The most the exact highest of a phase can be, given its rough highest and the largest sample it
// reads. Each of the float sum's n roundings, and its coefficients', is off by at most 2^-24 of
// the sum of the products' magnitudes, which is at most gain × reads; the exact sum carries an
// error far under that, and its rounding to float 2^-24 of itself. Twice the taps is room to spare.
double roundingBound(const Phase& phase, float rough, float reads)
{
    const double unit = std::ldexp(1.0, -24);
    const double taps = double(phase.back.size());
    return (double(rough) + 2 * (taps + 2) * unit * phase.gain * double(reads)) * (1 + 2 * unit);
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
    line.resize(reach + frames + std::max(Group, RoughGroup));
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
        const std::size_t count = std::min(Stretch, frames - from);
        for (const Phase& phase : filterFor(factor)) {
            if (isTheSamples(phase) || double(reads) * phase.gain < highest)
                continue;
            // The exact sums only where the rough ones come near enough to the highest to pass it.
            if (roundingBound(phase, roughlyHighestOfPhase(phase, line.data() + from, reach, count), reads) >= highest)
                highest = std::max(highest, highestOfPhase(phase, line.data() + from, reach, count));
        }
    }
    std::copy(line.begin() + std::ptrdiff_t(frames), line.begin() + std::ptrdiff_t(frames + reach), kept.begin());
}
