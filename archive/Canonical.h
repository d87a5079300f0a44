#pragma once

// The canonical layout of a DRS archive: entry i has id 5000 + i, the entries lie back to back
// in index order from the end of the header, and nothing follows the last. Whatever writes a
// directory or judges one goes through these two.

#include "archive/DRS.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using TDRSSizes = std::array<std::int32_t, DRSEntryCount>;

// Sets offsets and sizes in `directory` to the canonical layout of entries of `sizes`, and the
// ids too when `setIds`. Returns where the last entry ends.
std::int64_t layOutCanonically(TDRSEntry (&directory)[DRSEntryCount], const TDRSSizes& sizes, bool setIds);

// One way a directory departs from the canonical layout, in words.
struct TDRSDeparture {
    enum class Kind { Id, Placement };
    Kind kind;
    std::string text;
};

// Every departure of `header` from the canonical layout, for a file of `fileLength` bytes: ids,
// order, gaps, overlaps, entries past the end, bytes after the last entry. Empty when canonical.
std::vector<TDRSDeparture> departuresFromCanonical(const TDRSHeader& header, std::int64_t fileLength);
