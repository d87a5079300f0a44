/*
 * Lists what check reports: the directory's departures first, then each entry's problems in index
 * order.
 */
#include "facts/ArchiveFindings.h"

#include "archive/Canonical.h"
#include "archive/EntryNumbers.h"
#include "sound/WAVInfo.h"

std::string Finding::line() const { return (index ? entryLabel(*index) : "directory") + ": " + text; }

std::vector<Finding> archiveProblems(const TDRSObject& archive)
{
    std::vector<Finding> problems;
    for (const TDRSDeparture& departure : departuresFromCanonical(archive.Header(), archive.ImageSize()))
        problems.push_back({std::nullopt, departure.text});
    for (int i = 0; i < DRSEntryCount; ++i) {
        const WAVInfo wav = inspectWAV(*archive.Sounds(i));
        for (const std::string& problem : wav.problems)
            problems.push_back({i, problem});
        // Without a format there is no tag to judge, so the PCM test is skipped and only the
        // problems above stand.
        if (wav.hasFormat() && !wav.isPCM())
            problems.push_back({i, "not PCM (format tag " + std::to_string(wav.formatTag) + ")"});
    }
    return problems;
}
