#pragma once

// What a match is judged on: how loud a sound is in each of 54 bands, spaced evenly in pitch (6
// from 100 to 300 Hz, below a phone's band, and 48 in it, from 300 to 3400 Hz), in decibels, every
// 8 ms over 64 ms of sound; and how loud each frame is over them all. Gain and a recording's
// colouring add a constant to a band; noise and echo blur what stands above them.

#include <cstddef>
#include <vector>

inline constexpr int PhoneBand = 6; // the first band of a phone's
inline constexpr int FeatureBands = PhoneBand + 48;
inline constexpr int FeatureHop = 64;     // samples at the listening rate: 8 ms
inline constexpr int FeatureWindow = 512; // 64 ms
// Frames a second.
inline constexpr double FeatureRate = 8000.0 / FeatureHop;
// How far under a frame's loudest band a band of it still stands near it; what lies lower, a
// recording's noise covers.
inline constexpr float NearLoudest = 20;

struct Features {
    std::size_t frames = 0;
    std::vector<float> levels;    // frame by frame, FeatureBands each, in dB
    std::vector<float> loudest;   // each frame's loudest band, in dB
    std::vector<float> mean;      // each frame's mean over the bands, in dB: how loud it is
    std::vector<float> loudBands; // how many of each frame's bands stand near its loudest
    const float* frame(std::size_t at) const { return levels.data() + at * FeatureBands; }
};

// The features of a sound at the listening rate.
Features featuresOf(const std::vector<float>& samples);

// Each frame's median band, in dB: what stands above it stands out of the frame.
std::vector<float> medianBands(const Features& features);
