#pragma once

// Entry numbers as the command line reads and writes them: always decimal, 0 to 143, leading
// zeros allowed, so that 017 is the entry that extract wrote to 017.wav.

#include <optional>
#include <set>
#include <string>

// Entry `index` as file names and messages show it: three digits, 000 to 143.
std::string entryNumber(int index);
// The file name of entry `index`: 000.wav to 143.wav.
std::string entryFileName(int index);
// `text` as an entry index from 0 to 143: decimal digits only, or nothing.
std::optional<int> parseEntryIndex(const std::string& text);
// The same, where a command line gives it: anything else is a usage error naming `what`.
int entryIndexArgument(const std::string& text, const std::string& what);
// --like's "ARCHIVE:INDEX", split at the last colon, so that the archive's name may hold colons;
// anything else is a usage error.
std::pair<std::string, int> parseLikeArgument(const std::string& like);
// A list such as "3,17,40-45", with open ranges "100-" (to 143) and "-9" (from 0), as the set of
// those entries; an empty or malformed list is a usage error that quotes it.
std::set<int> parseEntrySelection(const std::string& list, const std::string& what);
