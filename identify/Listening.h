#pragma once

// A sound as identify hears it: one channel, the mean of all, at a phone's rate, whose band (300
// to 3400 Hz) every recording of a game holds, whatever captured it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int ListeningRate = 8000;

// The WAV image (any encoding libsndfile reads) decoded as played `speed` times as fast as it is
// (1.05: 5% faster, so shorter and higher, as a game's playback may run); nothing when it cannot
// be decoded or holds no sound.
std::optional<std::vector<float>> listenTo(const std::uint8_t* image, std::size_t size, double speed = 1.0);

// The audio file at `path` (any type the sound service decodes); raises Exception naming the file
// and why when it cannot be read.
std::vector<float> listenToFile(const std::string& path);
