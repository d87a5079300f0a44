/*
 * Compares two archives entry by entry and header by header, then puts the result into words.
 * compareArchives keeps only the indexes of differing entries, so comparisonLines must be given
 * the same two archives, in the same order, to describe both sides.
 */
#include "facts/Comparison.h"

#include "archive/Canonical.h"
#include "archive/EntryNumbers.h"
#include "platform/Words.h"
#include "sound/WAVInfo.h"

#include <cstdio>
#include <cstring>

namespace {

// The sizes go first, so that memcmp reads only as far as both entries reach.
bool sameBytes(const TWAVStream& a, const TWAVStream& b)
{
    return a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), static_cast<std::size_t>(a.Size())) == 0;
}

// Where the headers differ: the preambles, the ids, and how the entries lie in each file.
std::vector<std::string> headerDifferences(const TDRSObject& a, const TDRSObject& b)
{
    std::vector<std::string> lines;
    if (std::memcmp(a.Header().Preamble, b.Header().Preamble, sizeof a.Header().Preamble) != 0)
        lines.push_back("the preambles differ");
    for (int i = 0; i < DRSEntryCount; ++i)
        if (a.Header().Directory[i].Id != b.Header().Directory[i].Id)
            lines.push_back(entryLabel(i) + " has id " + std::to_string(a.Header().Directory[i].Id) + ", then " +
                            std::to_string(b.Header().Directory[i].Id));
    auto placement = [](const TDRSObject& archive) {
        std::vector<std::string> texts;
        // Ids are compared directly above, so only departures in how the entries lie are taken
        // here.
        for (const TDRSDeparture& departure : departuresFromCanonical(archive.Header(), archive.ImageSize()))
            if (departure.kind == TDRSDeparture::Kind::Placement)
                texts.push_back(departure.text);
        return texts;
    };
    // Placement is compared as whole lists of texts: two archives that depart in the same way add
    // no line, and a single difference lists all such departures of both sides.
    const std::vector<std::string> before = placement(a), after = placement(b);
    if (before != after) {
        for (const std::string& text : before)
            lines.push_back("old: " + text);
        for (const std::string& text : after)
            lines.push_back("new: " + text);
    }
    return lines;
}

std::string sideText(const TWAVStream& entry)
{
    const WAVInfo wav = inspectWAV(entry);
    const std::string seconds = secondsText(wav.durationSeconds());
    return std::to_string(entry.Size()) + " bytes, " + wav.formatText() + ", " + seconds;
}

} // namespace

Comparison compareArchives(const TDRSObject& oldArchive, const TDRSObject& newArchive)
{
    Comparison comparison;
    // An entry is compared only with the one at the same index, so swapping two unlike entries
    // reports both.
    for (int i = 0; i < DRSEntryCount; ++i)
        if (!sameBytes(*oldArchive.Sounds(i), *newArchive.Sounds(i)))
            comparison.differing.push_back(i);
    comparison.header = headerDifferences(oldArchive, newArchive);
    return comparison;
}

std::vector<std::string> comparisonLines(const Comparison& comparison, const TDRSObject& oldArchive,
                                         const TDRSObject& newArchive)
{
    std::vector<std::string> lines;
    for (const std::string& line : comparison.header)
        lines.push_back("header: " + line);
    for (int index : comparison.differing)
        lines.push_back(entryNumber(index) + ": " + sideText(*oldArchive.Sounds(index)) + " -> " +
                        sideText(*newArchive.Sounds(index)));
    // With 144 entries of which 2 differ, 142 are identical. compareArchives lists an index at
    // most once, so the subtraction cannot go below zero.
    const std::size_t identical = static_cast<std::size_t>(DRSEntryCount) - comparison.differing.size();
    lines.push_back(counted(identical, "entry", "entries") + " identical, " + std::to_string(comparison.differing.size()) +
                    " different");
    return lines;
}
