#pragma once

// How zumel-cli's help reads: words joined into a list, and the nearest word to a mistyped one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Help that names every argument as the manual page does (ARCHIVE, DIR, FILE, LIST, ...) and keeps
// CLI11's notes (REQUIRED, Needs, Excludes) out of the descriptions, which say it in words.
void useOurHelp(CLI::App& app);

// The words with `between` between each two: "list, extract, replace".
std::string joined(const std::vector<std::string>& words, const std::string& between = " ");

// The words as a list in prose: "8, 16, 24 or 32" with `conjunction` "or".
std::string joinedAsList(const std::vector<std::string>& words, const std::string& conjunction);

// The word of `words` nearest to `typed` by edit distance (a swap of two letters counts as one
// edit), when it is near enough to be what was meant.
std::optional<std::string> nearestWord(const std::string& typed, const std::vector<std::string>& words);
