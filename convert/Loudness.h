#pragma once

// How loud a sound is, to make a new sound sit at the level of the one it replaces: integrated
// loudness by EBU R128 (LUFS, through libebur128) for sounds of 0.4 s and longer, the RMS level
// over the whole sound (dBFS) for shorter ones, where R128's gating has nothing to measure.

#include <cstddef>
#include <cstdint>
#include <memory>

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Takes interleaved samples at full scale ±1, block by block.
    void add(const float* samples, std::size_t frames);

    double seconds() const;
    // LUFS; minus infinity for silence.
    double integrated() const;
    // dBFS over all channels; minus infinity for silence.
    double rms() const;
    // The highest true peak of any channel, against full scale (1.0 is 0 dBFS).
    double truePeak() const;

private:
    struct R128; // libebur128's state
    std::unique_ptr<R128> r128;
    int channels;
    int sampleRate;
    std::size_t frames = 0;
    double sumOfSquares = 0;
};

// The shortest sound whose integrated loudness is measured; shorter ones are compared by RMS.
constexpr double ShortestIntegrated = 0.4;
// How high the true peak of a sound made louder may reach, in dBFS.
constexpr double HighestTruePeak = -1.0;

// Measures a plain PCM WAV image (8, 16, 24 or 32 bits); nothing measured for anything else.
std::unique_ptr<LoudnessMeter> measureWAV(const std::uint8_t* image, std::size_t size);
