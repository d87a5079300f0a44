#pragma once

// What check finds in an archive: each way in which it falls short of a canonical archive of
// well-formed PCM WAV entries. Every text taken from the file is printable, so that no line
// carries a control byte.

#include "archive/DRS.h"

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
