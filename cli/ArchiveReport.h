#pragma once

// What check finds in an archive, and the hashes that list, diff and patches compare: each way
// in which an archive falls short of a canonical archive of well-formed PCM WAV entries. Every
// text taken from the file is printable, so that no line carries a control byte.

#include "archive/DRS.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One thing check finds: about entry `index`, or about the directory when there is none.
struct Finding {
    std::optional<int> index;
    std::string text;
    // "directory: TEXT" or "entry 017: TEXT".
    std::string line() const;
};

std::vector<Finding> archiveProblems(const TDRSObject& archive);

// The SHA-256 of the bytes, in lower-case hexadecimal.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
std::string sha256Hex(const TWAVStream& entry);
