#pragma once

// How a match is scored. The two sounds are laid over each other at every frame where they overlap
// by 0.3 s and by half the shorter or more, and at each such placing every stretch of whole 64 ms
// blocks as long as that is tried: a recording holds part of an entry, with other sound around
// it. Over a stretch, the frames where the entry sounds (within 25 dB of its loudest) are
// compared, each in the entry's bands that stand within 20 dB of its loudest band there, and by
// the mean level over all bands. Each band's mean over those frames is taken away on both sides,
// so that gain and a recording's colouring count for nothing, and what is left is compared over
// every band and frame: by its correlation, or its concordance where the clip's levels spread
// wider than the entry's (noise and echo narrow a sound's rise and fall, never widen it). A band's
// own level, not its level against the frame's, is compared: noise holds up the quiet bands of a
// recording, and so would move every other band against them. The score grows with the square
// root of the cells compared, but counts no more cells than the clip's own loud bands hold there.
// Noise and echo lower it; digital silence, which has no shape, scores 0. Each stretch is scored
// over every band and over a phone's band alone, and takes the better.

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

// The score at every place of the shorter of `clip` and `entry` within the longer, in order;
// empty when the shorter is under `shortest` frames.
std::vector<double> scoresAlong(const Features& clip, const Features& entry, std::size_t shortest);

// The best stretch the two share, wherever they overlap: of `shortest` frames or more, and of half
// the shorter sound or more.
Alignment bestAlignment(const Features& clip, const Features& entry, std::size_t shortest);

// How far, over the frames of `place` where the entry sounds, the clip stands out of its frame
// in the entry's loudest band of a phone's, or in a band beside it (a sound played a few percent
// fast or slow moves its pitch by up to a band): 0 where the clip stands there no higher than its
// median band (`clipMedian`), 1 where it stands PitchContrast above it or more; the mean over those
// frames. It tells the pitch, which the comparison of each band centred on its own mean leaves
// out: a short bell is one decay in one band, and matches any decay without it.
double pitchAgreement(const Features& clip, const std::vector<float>& clipMedian, const Features& entry, const Alignment& place);
