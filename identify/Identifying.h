#pragma once

// Which entries of an archive a recording holds. Each entry is heard as the game may play it, at
// its own speed and up to 5% faster and slower in steps of 1.25%, and laid over the clip wherever
// the two overlap (see Matching.h); its shape score is the best of all of them. In a ranking, that
// is raised by up to PitchWeight times itself as far as the clip stands out where the entry is
// loudest (pitchAgreement), and the entries are ranked by what that makes.
// The best entry is a sure match when its shape score is SureScore or more and SureRatio times any
// other's: a clip that holds no entry still has a best one, but rarely one that stands out so. The
// pitch ranks but does not make sure: a sound of the same pitch as an entry, in no entry, is
// raised with it.
// Nothing is stored beside the archive: the entries are heard anew each time.

#include "archive/DRS.h"
#include "identify/Features.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The least score of a sure match, and how far it stands above the next best; a best entry that
// scores LikelyScore or more but falls short of sure is a likely match.
inline constexpr double SureScore = 0.32;
inline constexpr double SureRatio = 1.25;
inline constexpr double LikelyScore = 0.15;
// How much the pitch raises a ranked entry's score, at most: up to twice its shape score.
inline constexpr double PitchWeight = 1;
// The least score of an entry heard along a longer recording, where many stretches are compared
// and one of them agrees by chance more often.
inline constexpr double AlongScore = 0.35;
// An entry of little evidence (a sweep, a bell: few loud cells) scores under AlongScore even where
// it lies whole and clear; it is heard too where it scores AlongLeast or more and AlongShare or
// more of what it scores against itself.
inline constexpr double AlongLeast = 0.22;
inline constexpr double AlongShare = 0.4;
// How far an entry heard along a recording stands above any other heard over the same stretch.
// Fewer compete there than in a ranking, where every entry does: only those that score
// LikelyScore or more over that stretch.
inline constexpr double AlongRatio = 1.2;
// The shortest stretch compared: the frames of 0.3 s of sound.
inline constexpr std::size_t ShortestFrames = std::size_t((0.3 * 8000 - FeatureWindow) / FeatureHop) + 1;

// An entry as identify hears it: its features at every speed tried; none when it does not decode.
struct HeardEntry {
    int index = 0;
    std::vector<Features> speeds; // in the order of ListeningSpeeds
    double ownScore = 0;          // its score against itself, as it is
};
// The speeds an entry is heard at.
const std::vector<double>& listeningSpeeds();

// The entry `index` from its WAV image; with no speeds when it does not decode.
HeardEntry hearEntry(int index, const std::uint8_t* image, std::size_t size);

// Every entry of the archive, heard on every core.
std::vector<HeardEntry> hearArchive(const TDRSObject& archive);

// A recording as identify hears it.
struct HeardClip {
    Features features;
    std::vector<float> median; // each frame's median band (medianBands)
    std::size_t frames() const { return features.frames; }
};
HeardClip hearClip(const std::vector<float>& samples);

// An entry heard in a clip: how well it matches, where in the clip it is heard and for how long.
struct EntryHeard {
    int index = 0;
    double score = 0;   // what it is ranked by
    double at = 0;      // seconds into the clip
    double seconds = 0; // how long it is heard
    double speed = 1;   // as fast as it seems to play
    bool sure = false;
    double shapeScore = 0; // the score of its bands' shapes alone, which says how sure it is
};
// "a sure match", "a likely match" (a shape score of LikelyScore or more), "unlikely".
const char* matchWords(const EntryHeard& heard);

// Every entry that decodes, the best match first, which alone may be sure.
std::vector<EntryHeard> rankEntries(const std::vector<HeardEntry>& entries, const HeardClip& clip);

// Every entry heard within a longer recording, in the order heard: each place it scores AlongScore
// (or its share of its own score) or more and best within its own length around; where two entries
// are heard over one stretch, the better, when it scores AlongRatio times any other heard there.
std::vector<EntryHeard> everyEntryHeard(const std::vector<HeardEntry>& entries, const HeardClip& recording);
