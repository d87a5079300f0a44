#pragma once

// The waveform of a sound as inline SVG: each channel's envelope (its lowest and highest sample
// in each column) over a drawn zero line, so that an offset shows; clipped runs marked at full
// scale; and a quiet sound drawn at a gain that the caption states, so that it is visibly not
// silence.

#include "convert/SoundMeasures.h"
#include "report/Html.h"

#include <string>

struct WaveformPicture {
    Html svg;
    // Empty at full size; otherwise how it is drawn: "drawn 40 dB louder", "silent".
    std::string drawnAs;
};

// `span` is the share of the picture's width the sound takes: 1 alone; for two sounds drawn at
// one scale, each one's length over the longer's. `label` says what it shows, for those who
// cannot see it.
WaveformPicture waveformPicture(const SoundMeasures& sound, const std::string& label, double span = 1.0);

// The gain in dB at which a sound whose peak lies at `peak` (of full scale) is drawn: 0, or for a
// sound under -20 dBFS a whole number of 10 dB steps that brings its peak to -20 dBFS or above.
int drawingGain(double peak);
