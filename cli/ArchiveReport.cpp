#include "cli/ArchiveReport.h"

#include "archive/Canonical.h"
#include "sound/WAVInfo.h"

nlohmann::json entriesJson(const TDRSObject& archive)
{
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry& record = archive.Header().Directory[i];
        const WAVInfo wav = inspectWAV(*archive.Sounds(i));
        entries.push_back({
            {"index", i},
            {"id", record.Id},
            {"offset", record.Offset},
            {"size", record.Size},
            {"sample_rate", wav.sampleRate},
            {"channels", wav.channels},
            {"bits_per_sample", wav.bitsPerSample},
            {"format", wav.formatName()},
            {"format_tag", wav.formatTag},
            {"duration_seconds", wav.durationSeconds()},
            {"well_formed", wav.wellFormed()},
            {"problems", wav.problems},
        });
    }
    return entries;
}

std::vector<std::string> archiveProblems(const TDRSObject& archive)
{
    std::vector<std::string> problems;
    for (const TDRSDeparture& departure : departuresFromCanonical(archive.Header(), archive.ImageSize()))
        problems.push_back("directory: " + departure.text);
    for (int i = 0; i < DRSEntryCount; ++i) {
        const WAVInfo wav = inspectWAV(*archive.Sounds(i));
        const std::string name = "entry " + std::to_string(i) + ": ";
        for (const std::string& problem : wav.problems)
            problems.push_back(name + problem);
        if (wav.hasFormat() && !wav.isPCM())
            problems.push_back(name + "not PCM (format tag " + std::to_string(wav.formatTag) + ")");
    }
    return problems;
}
