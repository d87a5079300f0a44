#pragma once

// The repairs of a sound that gain, a DC removal and a trim can make, for what the checks flag:
// loudness far from where it should stand, a DC offset, silence before it starts or after it ends.
// They are made in the order that keeps each step honest, each planned on the sound as the one
// before left it: the silences are trimmed first (found at whatever level they rest, see
// Sounding.h), then the offset of what remains is removed (measured while it sounds, each silence
// brought to rest at zero), then the cuts are faded, then the loudness is brought to its target,
// and the round is made again while the gain reveals more to trim. The sound is written in its
// own format: rate, channels, sample size, PCM or float. A trim alone keeps every sample it keeps
// as it was; a gain or a removal re-quantizes integers with TPDF dither at 16 bits and below. Gain
// only, never a limiter, and never past the true-peak ceiling; a trim keeps a short pad and fades
// the cut within it, so that no click is added.

#include "convert/Sounding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Silence kept before a sound's start and after its end when they are trimmed, and the fade over
// its outer part, which settles as a file's ends may (see Sounding.h).
constexpr double TrimPad = 0.010;
constexpr double TrimFade = Settling;

struct RepairRequest {
    std::optional<double> loudness; // the loudness to bring the sound to, in LUFS; none: leave it
    double ceiling = -1.0;          // dBTP that a raise never takes the true peak past
    // Remove each channel's offset while it sounds where the sound's would stand past
    // `largestOffset` (a share of full scale) once the gain is made, and the offset is one a
    // removal takes away (see Sounding::offsetRemovable).
    bool dc = false;
    double largestOffset = 0.01;
    // Trim silence longer than these (seconds) down to the pad; none: leave it.
    std::optional<double> leadingSilence;
    std::optional<double> trailingSilence;
};

// What a repair did, or would do.
struct RepairPlan {
    double gain = 0;                    // dB applied
    double wantedGain = 0;              // dB the loudness asked for; more than `gain` when the ceiling stopped it
    bool keptAudible = false;           // a lowering was not made, as it would have made the sound silent
    bool silencesKept = false;          // trims asked for were not made: where it falls silent moved with each repair
    std::optional<double> loudnessBefore, loudnessAfter; // LUFS, of the sound before and as written
    double truePeakAfter = 0;           // dBTP
    double dcRemoved = 0;               // the mean removed from the channel furthest from zero, share of full scale
    double leadingTrimmed = 0;          // seconds
    double trailingTrimmed = 0;
    // True when the ceiling held the gain below what the loudness asked for.
    bool shortOfTarget() const;
    bool changes() const;
};

struct Repaired {
    RepairPlan plan;
    std::vector<std::uint8_t> wav; // the repaired sound; empty when the plan changes nothing
};

// Why a sound cannot be repaired, or nothing when it can: no WAV file that can be decoded, an
// encoding other than PCM or floats, a sample size that is not 8, 16, 24 or 32 bits of PCM or 32 or
// 64 of floats, a rate past 384 kHz, samples that are no sound.
std::optional<std::string> unrepairable(const std::uint8_t* image, std::size_t size);

// Plans and makes the repairs `request` asks for; raises Exception with the reason for a sound
// that unrepairable refuses, or whose loudness the meter cannot measure.
Repaired repairSound(const std::uint8_t* image, std::size_t size, const RepairRequest& request);
