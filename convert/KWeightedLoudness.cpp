#include "convert/KWeightedLoudness.h"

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

double KWeightedLoudness::weighted(Channel& channel, double x) const
{
    const double y = shelf.b0 * x + channel.shelf[0];
    channel.shelf[0] = shelf.b1 * x - shelf.a1 * y + channel.shelf[1];
    channel.shelf[1] = shelf.b2 * x - shelf.a2 * y;
    const double z = highPass.b0 * y + channel.highPass[0];
    channel.highPass[0] = highPass.b1 * y - highPass.a1 * z + channel.highPass[1];
    channel.highPass[1] = highPass.b2 * y - highPass.a2 * z;
    return z;
}

void KWeightedLoudness::add(const float* samples, std::size_t count)
{
    for (std::size_t frame = 0; frame < count; ++frame) {
        double squares = 0;
        for (int c = 0; c < channels; ++c) {
            const double z = weighted(state[c], samples[frame * std::size_t(channels) + std::size_t(c)]);
            squares += z * z;
        }
        stepSum += squares;
        if (++framesInStep == stepFrames)
            endStep();
    }
    frames += count;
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
