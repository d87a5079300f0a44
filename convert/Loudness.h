#pragma once

// How loud a sound is, on one scale for every sound: LUFS. A sound of 0.4 s and longer is
// measured by its integrated (gated) loudness of EBU R128; a shorter one, where the gating has no
// block to measure, by its K-weighted loudness over the whole sound. Mono and stereo are measured
// by KWeightedLoudness, more channels by libebur128, and every true peak by TruePeakMeter, as the
// library would measure it. A new sound is brought to the loudness of the one it replaces by this
// measure, and a report shows it.

#include "convert/KWeightedLoudness.h"
#include "convert/TruePeakMeter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Why the meter cannot measure a sound of this format ("it cannot measure a sound of 11 Hz"), or
// nothing when it can.
std::optional<std::string> unmeasurableFormat(int channels, int sampleRate);

class LoudnessMeter {
public:
    // Raises Exception with the reason when the format cannot be measured (see
    // unmeasurableFormat), and std::bad_alloc when memory runs short. Without `truePeak` the
    // meter measures loudness alone, in a fraction of the time: the true peak oversamples every
    // sample.
    LoudnessMeter(int channels, int sampleRate, bool truePeak = true);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Takes interleaved samples at full scale ±1, block by block.
    void add(const float* samples, std::size_t frames);

    double seconds() const;
    // LUFS, as above; minus infinity for silence; nothing for a sound without samples.
    std::optional<double> loudness() const;
    // True when loudness() is the integrated loudness of EBU R128.
    bool integrated() const;
    // The highest true peak of any channel, against full scale (1.0 is 0 dBFS); 0 for a meter
    // made without it.
    double truePeak() const;

private:
    struct State; // libebur128's, for more channels than `own` measures
    std::unique_ptr<State> r128;
    std::optional<KWeightedLoudness> own;
    std::optional<TruePeakMeter> peakMeter;
    int sampleRate;
    std::size_t frames = 0;
};

// The true peak of interleaved samples alone, as LoudnessMeter::truePeak() gives it, without the
// loudness: for a sound whose loudness is known.
double measureTruePeak(const float* samples, std::size_t frames, int channels, int sampleRate);

// The shortest sound whose integrated loudness is measured; shorter ones are measured over their
// whole length.
constexpr double ShortestIntegrated = 0.4;
// How high the true peak of a sound made louder may reach, in dBFS.
constexpr double HighestTruePeak = -1.0;

// The median of the loudness that was measured and is not silence; nothing when there is none.
std::optional<double> medianLoudness(std::vector<double> loudness);
