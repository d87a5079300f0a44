#pragma once

// A chart of every entry's loudness as inline SVG: one bar an entry on a LUFS axis with ticks, the
// median as a line across, bars far from it marked by a sign above them as well as by colour, and
// for a review the changed entries marked with their old loudness beside. Each bar is a link to
// its entry's section that names the entry and its loudness, for keyboard and screen reader.

#include "report/Html.h"

#include <optional>
#include <vector>

struct LoudnessBar {
    int index;
    std::optional<double> loudness; // nothing for an entry without one: no bar
    bool changed = false;
    std::optional<double> before = {}; // a changed entry's loudness before the change
};

Html loudnessChart(const std::vector<LoudnessBar>& bars, std::optional<double> median, double spread);
