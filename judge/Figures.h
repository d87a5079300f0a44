#pragma once

// Figures in words, as the page, check --audio and their JSON say them.

#include <optional>
#include <string>
#include <vector>

// `value` with `decimals` digits after the point: "-23.1"; a figure that rounds to nothing is "0",
// never "-0".
std::string fixedText(double value, int decimals);
// "-23.1 LUFS"; "silent" for minus infinity; "not measured" for nothing.
std::string lufsText(std::optional<double> loudness);
// "-3.2 dBFS", "+6.0 dBFS" over full scale; "silence" for minus infinity.
std::string dbfsText(double level);
// "+2.4 LU", "-0.3 LU", "0.0 LU".
std::string luChangeText(double change);
// What repairs did beside a gain, as fix and the review page say it: "1.480 s of leading silence
// trimmed", "0.500 s of trailing silence trimmed", "DC offset of 40.0% removed"; each figure 0
// for none, which says nothing.
std::vector<std::string> repairWords(double leadingTrimmed, double trailingTrimmed, double dcRemoved);
