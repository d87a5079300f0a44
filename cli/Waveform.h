#pragma once

// Pictures of sounds as inline SVG, for the report page: a waveform, and the archive's loudness.

#include "convert/SoundMeasures.h"

#include <optional>
#include <string>
#include <vector>

// The waveform of a sound: each channel's envelope (its lowest and highest sample in each column)
// filled, the channels drawn apart, one below the other. `span` is the share of the picture's width
// the sound takes: 1 alone; for two sounds drawn at one scale, each one's length over the longer's.
// `label` says what it shows, for those who cannot see it.
std::string waveformSvg(const SoundMeasures& sound, const std::string& label, double span = 1.0);

// One bar for each entry's loudness (none for a silent entry or one without a sound), the median
// as a line across, and the bars of entries more than `spread` from it marked.
struct LoudnessBar {
    int index;
    std::optional<double> loudness;
};
std::string loudnessChartSvg(const std::vector<LoudnessBar>& bars, std::optional<double> median, double spread);
