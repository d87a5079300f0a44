#pragma once

// Whether a changed sound is the sound it replaced, repaired, or another sound: told by the
// samples, not by figures. A repair keeps the samples it keeps, scaled by one gain, less one
// offset in each channel while it sounds, with the silences at either end trimmed (and the cuts
// faded); anything else is another sound.

#include <cstddef>
#include <cstdint>
#include <optional>

// What a repair did, as the samples show it.
struct SoundRepair {
    double gain = 0;            // dB
    double leadingTrimmed = 0;  // seconds
    double trailingTrimmed = 0; // seconds
    double dcRemoved = 0;       // the offset removed from the channel furthest from zero, share of full scale
};

// The repair that makes `after` of `before`, or nothing when `after` is another sound (another
// rate, another channel count, other samples) or either cannot be decoded.
std::optional<SoundRepair> repairBetween(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                                         std::size_t afterSize);
