#include "convert/KWeightedLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace {

// Mean square to LUFS, and back.
double lufsOf(double meanSquare) { return -0.691 + 10 * std::log10(meanSquare); }
double meanSquareOf(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10); }

constexpr double AbsoluteGate = -70; // LUFS
constexpr double RelativeGate = -10; // LU below the mean of the blocks above the absolute gate

} // namespace

KWeightedLoudness::KWeightedLoudness(int channels, int sampleRate)
    : channels(channels), stepFrames(static_cast<std::size_t>((sampleRate + 5) / 10))
{
    // The stages of BS.1770, given as analogue prototypes and brought to this rate by the
    // bilinear transform: a shelf of +4 dB above 1.68 kHz, then a high pass at 38 Hz.
    const double rate = sampleRate;
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(std::numbers::pi * f0 / rate);
    a0 = 1 + k / q + k * k;
    highPass = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// One value for each channel: a double, or two side by side that each operation takes at once.
typedef double DoublePair __attribute__((vector_size(16)));
template <int Channels> using PerChannel = std::conditional_t<Channels == 1, double, DoublePair>;

template <int Channels> PerChannel<Channels> load(const double* values)
{
    if constexpr (Channels == 1)
        return values[0];
    else
        return DoublePair {values[0], values[1]};
}

template <int Channels> void store(PerChannel<Channels> value, double* values)
{
    if constexpr (Channels == 1)
        values[0] = value;
    else
        values[0] = value[0], values[1] = value[1];
}

template <int Channels> PerChannel<Channels> frameAt(const float* samples, std::size_t frame)
{
    if constexpr (Channels == 1)
        return samples[frame];
    else
        return DoublePair {samples[2 * frame], samples[2 * frame + 1]};
}

// The sum of the K-weighted squares of `frames` frames, every channel at once, the filters' state
// kept in locals for the length of the run. Each output is summed with its newest feedback last:
// the terms that wait on no earlier output are ready by then, and the next output waits on one
// product and one subtraction.
template <int Channels> double KWeightedLoudness::squaresOf(const float* samples, std::size_t frames)
{
    const Biquad s = shelf, h = highPass;
    PerChannel<Channels> in0 = load<Channels>(state.in[0]), in1 = load<Channels>(state.in[1]);
    PerChannel<Channels> y0 = load<Channels>(state.shelved[0]), y1 = load<Channels>(state.shelved[1]);
    PerChannel<Channels> z0 = load<Channels>(state.out[0]), z1 = load<Channels>(state.out[1]);
    PerChannel<Channels> sums = {};
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const PerChannel<Channels> x = frameAt<Channels>(samples, frame);
        const PerChannel<Channels> y = (s.b0 * x + s.b1 * in0 + s.b2 * in1 - s.a2 * y1) - s.a1 * y0;
        const PerChannel<Channels> z = (h.b0 * y + h.b1 * y0 + h.b2 * y1 - h.a2 * z1) - h.a1 * z0;
        in1 = in0, in0 = x;
        y1 = y0, y0 = y;
        z1 = z0, z0 = z;
        sums += z * z;
    }
    store<Channels>(in0, state.in[0]), store<Channels>(in1, state.in[1]);
    store<Channels>(y0, state.shelved[0]), store<Channels>(y1, state.shelved[1]);
    store<Channels>(z0, state.out[0]), store<Channels>(z1, state.out[1]);
    if constexpr (Channels == 1)
        return sums;
    else
        return sums[0] + sums[1];
}

void KWeightedLoudness::add(const float* samples, std::size_t count)
{
    // A step at a time, so that the loop within knows nothing of steps.
    while (count > 0) {
        const std::size_t taken = std::min(count, stepFrames - framesInStep);
        stepSum += channels == 1 ? squaresOf<1>(samples, taken) : squaresOf<2>(samples, taken);
        samples += taken * std::size_t(channels);
        count -= taken;
        frames += taken;
        framesInStep += taken;
        if (framesInStep == stepFrames)
            endStep();
    }
}

void KWeightedLoudness::endStep()
{
    total += stepSum;
    steps[stepsDone % 4] = stepSum;
    stepSum = 0;
    framesInStep = 0;
    if (++stepsDone < 4)
        return;
    const double block = (steps[0] + steps[1] + steps[2] + steps[3]) / double(4 * stepFrames);
    if (block >= meanSquareOf(AbsoluteGate))
        blocks.push_back(block);
}

double KWeightedLoudness::integrated() const
{
    double sum = 0;
    for (double block : blocks)
        sum += block;
    if (blocks.empty())
        return -std::numeric_limits<double>::infinity();
    const double gate = sum / double(blocks.size()) * std::pow(10.0, RelativeGate / 10);
    double passed = 0;
    std::size_t count = 0;
    for (double block : blocks)
        if (block >= gate) {
            passed += block;
            ++count;
        }
    return count ? lufsOf(passed / double(count)) : -std::numeric_limits<double>::infinity();
}

double KWeightedLoudness::whole() const
{
    if (frames == 0)
        return -std::numeric_limits<double>::infinity();
    const double meanSquare = (total + stepSum) / double(frames);
    return meanSquare > 0 ? lufsOf(meanSquare) : -std::numeric_limits<double>::infinity();
}
