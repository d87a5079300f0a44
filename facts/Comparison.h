#pragma once

// How two archives differ, as diff says it and the review page shows it: the entries whose bytes
// differ, and the headers' differences in words.

#include "archive/DRS.h"

#include <string>
#include <vector>

struct Comparison {
    std::vector<int> differing; // entries whose bytes differ, in index order
    std::vector<std::string> header;
    bool alike() const { return differing.empty() && header.empty(); }
};

Comparison compareArchives(const TDRSObject& oldArchive, const TDRSObject& newArchive);

// What diff prints: "header: ..." lines, a line for each differing entry with both sides' size,
// format and duration, and the summary ("142 entries identical, 2 different").
std::vector<std::string> comparisonLines(const Comparison& comparison, const TDRSObject& oldArchive,
                                         const TDRSObject& newArchive);
