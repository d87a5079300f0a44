#pragma once

// Words as messages and pages put them together.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The words with `between` between each two: "list, extract, replace".
std::string joined(const std::vector<std::string>& words, const std::string& between = " ");
// The words as a list in prose: "8, 16, 24 or 32" with `conjunction` "or".
std::string joinedAsList(const std::vector<std::string>& words, const std::string& conjunction);
// "1.250 s": seconds to the millisecond, as every message and page gives a length.
std::string secondsText(double seconds);
// "1 entry", "2 entries".
std::string counted(std::size_t count, const std::string& one, const std::string& many);
// The word of `words` nearest to `typed` by edit distance (a swap of two letters counts as one
// edit), when it is near enough to be what was meant.
std::optional<std::string> nearestWord(const std::string& typed, const std::vector<std::string>& words);
