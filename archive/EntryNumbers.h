#pragma once

// Entry numbers as people read and type them: decimal, 0 to 143, shown with three digits (017)
// as in the names of extracted files, and read as decimal with leading zeros allowed, never as
// octal, so that 017 is the entry in 017.wav.

#include <optional>
#include <string>
#include <string_view>

// "017".
std::string entryNumber(int index);
// "entry 017", as messages name an entry.
std::string entryLabel(int index);
// "017.wav".
std::string entryFileName(int index);
// "0 to 143": the numbers an entry may have.
std::string entryRange();
// `text` as an entry number from 0 to 143: decimal digits only, or nothing.
std::optional<int> parseEntryIndex(std::string_view text);

// A file name of three digits, a dot and a type, such as "017.WAV": its number (which may lie
// outside 0 to 143) and its type in lower case; nothing for any other name.
struct NumberedFileName {
    int number;
    std::string type;
};
std::optional<NumberedFileName> parseNumberedFileName(std::string_view name);
