#pragma once

// A picture of a sound's spectrum over time, so that band limits, hum and hiss show: at each of
// `columns` moments, the level of `rows` frequency bands from 0 Hz to half the sample rate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct Spectrogram {
    int columns = 0;
    int rows = 0;
    int sampleRate = 0;
    // Row by row from the top (the highest band): 0 for 100 dB or more below full scale, up to 255
    // for a sine at full scale.
    std::vector<std::uint8_t> levels;

    std::uint8_t at(int row, int column) const
    {
        return levels[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
    }
    // The middle of the band that row `row` shows, in Hz.
    double frequencyOf(int row) const;
};

constexpr int SpectrogramColumns = 240;
constexpr int SpectrogramRows = 128;

// The spectrogram of a WAV image (its channels mixed), from the FFT of a Hann window around each
// moment; nothing when it cannot be decoded or holds samples that are no sound.
std::optional<Spectrogram> spectrogramOf(const std::uint8_t* image, std::size_t size);

// The spectrogram as a PNG image, quieter darker; empty when it cannot be encoded.
std::vector<std::uint8_t> spectrogramPng(const Spectrogram& spectrogram);
