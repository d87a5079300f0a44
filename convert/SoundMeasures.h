#pragma once

// What a reviewer wants to know of a sound, measured over its decoded samples: loudness as
// --match-loudness measures it (LUFS, see Loudness.h), sample and true peaks, clipped samples, DC offset, leading and trailing silence, and the
// envelope that draws its waveform.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The lowest and highest sample of each column of a waveform, one channel, at full scale ±1.
struct Envelope {
    std::vector<float> low;
    std::vector<float> high;
};

struct SoundMeasures {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    double seconds = 0;
    // LUFS; minus infinity for silence. Nothing where the meter cannot measure the sound: then
    // `unmeasured` says why, and the true peak is missing too.
    std::optional<double> loudness;
    std::optional<double> truePeak; // dBFS; minus infinity for silence
    std::string unmeasured;
    double samplePeak = 0;   // dBFS; minus infinity for silence
    // Samples on a flattened top: two or more in a row at the format's full scale.
    std::int64_t clippedSamples = 0;
    // The mean of the channel that strays furthest from zero, as a fraction of full scale.
    double dcOffset = 0;
    double leadingSilence = 0;  // seconds before the first sample above the silence threshold
    double trailingSilence = 0; // seconds after the last
    bool silent = false;        // no sample above the silence threshold
    std::vector<Envelope> envelope; // one for each channel
};

// Samples at or below this level (-60 dBFS) are silence.
constexpr double SilenceThreshold = 0.001;

// Decodes a WAV image (any encoding libsndfile reads, and as much of a data chunk as the image
// holds) and measures it, with an envelope of `columns` columns. Nothing when it cannot be decoded.
std::optional<SoundMeasures> measureSound(const std::uint8_t* image, std::size_t size, int columns);
