#pragma once

// What a reviewer wants to know of a sound, measured over its decoded samples: loudness as
// --match-loudness measures it (LUFS, see Loudness.h), sample and true peaks, clipped samples, DC
// offset, leading and trailing silence, and the envelope that draws its waveform.

#include "convert/Sounding.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One channel's waveform: in each column the lowest and highest sample, each started from the
// extremes so that the column shows where its samples lie (an offset shows), and whether a
// flattened top (clipping) falls in it. A column the sound does not reach has low above high.
struct Envelope {
    std::vector<float> low;
    std::vector<float> high;
    std::vector<bool> clipped;
};

struct SoundMeasures {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    double seconds = 0;
    // Stored as floats, which may lie past full scale; such a sound has no clipped samples, and
    // its peak may pass 0 dBFS.
    bool floating = false;
    // Samples that are not numbers or lie beyond a thousand times full scale. A sound that holds
    // any has none of the figures below, whose every one such a sample would make meaningless.
    std::int64_t strangeSamples = 0;
    // LUFS; minus infinity for silence. Nothing where the meter cannot measure the sound: then
    // `unmeasured` says why, and the true peak is missing too.
    std::optional<double> loudness;
    std::optional<double> truePeak; // dBFS
    std::string unmeasured;
    double samplePeak = 0; // dBFS; minus infinity for silence
    // Samples on a flattened top: two or more in a row at the format's full scale; and samples on
    // flat peaks at or below it, with the level of the highest in dBFS (see Clipping.h).
    std::int64_t clippedSamples = 0;
    std::int64_t flatPeakSamples = 0;
    double flatPeakLevel = 0;
    // Where it sounds and where it rests (see Sounding.h): its silences at either end, and its DC
    // offset while it sounds, of the channel that strays furthest from zero and of each.
    Sounding sounding;
    double dcOffset = 0;
    std::vector<double> channelMeans;
    double leadingSilence = 0;  // seconds before it starts to sound
    double trailingSilence = 0; // seconds after it ends
    bool silent = false;        // it never leaves its resting level by more than the silence threshold
    std::vector<Envelope> envelope; // one for each channel

    bool hasFigures() const { return strangeSamples == 0; }
};

// Samples beyond this many times full scale are no sound at all.
constexpr double StrangeLevel = 1000;
// A sample that is a number within StrangeLevel of zero.
inline bool isSound(float sample) { return std::isfinite(sample) && std::fabs(sample) <= StrangeLevel; }

// Decodes a WAV image (any encoding libsndfile reads, and as much of a data chunk as the image
// holds) and measures it, with an envelope of `columns` columns, or none for 0. Nothing when it
// cannot be decoded.
// Without `truePeak` the true peak is left unmeasured, in a fraction of the time.
std::optional<SoundMeasures> measureSound(const std::uint8_t* image, std::size_t size, int columns, bool truePeak = true);

// The loudness alone (see Loudness.h), for a sound whose other figures nobody shows: nothing when
// it cannot be decoded or measured, or holds samples that are no sound; minus infinity for silence.
std::optional<double> measureLoudness(const std::uint8_t* image, std::size_t size);
