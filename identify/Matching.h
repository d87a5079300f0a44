#pragma once

// How a match is scored. Of two sounds, the shorter is laid over the longer at every frame where it
// lies within it whole. At each such place, the frames where both sound (within 35 dB of their
// loudest) are compared, each in the entry's bands that stand within 20 dB of its loudest band
// there, and by its mean level over all bands: each band's mean over those frames is taken away on
// both sides, so that gain and a recording's colouring count for nothing, and the score is the
// correlation of what is left over every band and frame: 1 for the same sound, near 0 for
// unrelated ones. A band's own level, not its level against the frame's, is compared: noise holds
// up the quiet bands of a recording, and so would move every other band against them. Noise and
// echo lower the score; digital silence, which has no shape, scores 0.

#include "identify/Features.h"

#include <cstddef>
#include <vector>

// Where one sound lies within the other, and how well they agree there.
struct Alignment {
    double score = 0;
    std::size_t clipFrame = 0;  // where in the clip the entry's stretch begins
    std::size_t entryFrame = 0; // where in the entry the clip's stretch begins
    std::size_t frames = 0;     // how long the stretch compared is
};

// The score at every place of the shorter of `clip` and `entry` within the longer, in order, over
// the bands from `firstBand` on; empty when the shorter is under `shortest` frames.
std::vector<double> scoresAlong(const Features& clip, const Features& entry, std::size_t shortest, std::size_t firstBand = 0);

// The best place.
Alignment bestAlignment(const Features& clip, const Features& entry, std::size_t shortest, std::size_t firstBand = 0);
