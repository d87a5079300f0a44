#include "convert/KWeightedLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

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

// The sum of the K-weighted squares of `frames` frames, the filters' state kept in locals for
// the length of the run.
template <int Channels> double KWeightedLoudness::squaresOf(const float* samples, std::size_t frames)
{
    const Biquad s = shelf, h = highPass;
    double shelf0[Channels], shelf1[Channels], high0[Channels], high1[Channels];
    for (int c = 0; c < Channels; ++c) {
        shelf0[c] = state[c].shelf[0], shelf1[c] = state[c].shelf[1];
        high0[c] = state[c].highPass[0], high1[c] = state[c].highPass[1];
    }
    double sum = 0;
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (int c = 0; c < Channels; ++c) {
            const double x = samples[frame * Channels + std::size_t(c)];
            const double y = s.b0 * x + shelf0[c];
            shelf0[c] = s.b1 * x - s.a1 * y + shelf1[c];
            shelf1[c] = s.b2 * x - s.a2 * y;
            const double z = h.b0 * y + high0[c];
            high0[c] = h.b1 * y - h.a1 * z + high1[c];
            high1[c] = h.b2 * y - h.a2 * z;
            sum += z * z;
        }
    for (int c = 0; c < Channels; ++c) {
        state[c].shelf[0] = shelf0[c], state[c].shelf[1] = shelf1[c];
        state[c].highPass[0] = high0[c], state[c].highPass[1] = high1[c];
    }
    return sum;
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
