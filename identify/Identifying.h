#pragma once

// Which entries of an archive a recording holds. Each entry is heard as the game may play it, at
// its own speed and 2.5% and 5% faster and slower, and laid over the clip where the shorter lies
// whole within the longer (see Matching.h); its score is the best of all of them. Nothing is
// stored beside the archive: the entries are heard anew each time.

#include "archive/DRS.h"
#include "identify/Features.h"

#include <optional>
#include <string>
#include <vector>

// Scores from here up are a sure match; from LikelyScore, a likely one.
inline constexpr double SureScore = 0.6;
inline constexpr double LikelyScore = 0.45;
// The shortest stretch compared: 0.3 s.
inline constexpr std::size_t ShortestFrames = std::size_t(0.3 * FeatureRate);

// An entry as identify hears it: its features at every speed tried; none when it does not decode.
struct HeardEntry {
    int index = 0;
    std::vector<Features> speeds; // in the order of ListeningSpeeds
};
// The speeds an entry is heard at.
const std::vector<double>& listeningSpeeds();

// Every entry of the archive, heard on every core.
std::vector<HeardEntry> hearArchive(const TDRSObject& archive);

// An entry heard in a clip: how well it matches, where in the clip it is heard and for how long.
struct EntryHeard {
    int index = 0;
    double score = 0;
    double at = 0;      // seconds into the clip
    double seconds = 0; // how long it is heard
    double speed = 1;   // as fast as it seems to play
};
// "a sure match", "a likely match", "unlikely".
const char* matchWords(double score);

// Every entry that decodes, the best match first.
std::vector<EntryHeard> rankEntries(const std::vector<HeardEntry>& entries, const Features& clip);

// Every sure match of an entry within a longer recording, in the order heard; where two entries
// are heard over one stretch, the better.
std::vector<EntryHeard> everyEntryHeard(const std::vector<HeardEntry>& entries, const Features& recording);
