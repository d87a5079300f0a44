#include "cli/ArchiveReport.h"

#include "sound/WAVInfo.h"

#include <algorithm>
#include <numeric>

namespace {

// Where the directory departs from the canonical layout: ids from 5000, entries back to back
// in index order from the end of the header, nothing after the last.
std::vector<std::string> directoryProblems(const TDRSObject& archive)
{
    std::vector<std::string> problems;
    const TDRSEntry* records = archive.Header().Directory;
    for (int i = 0; i < DRSEntryCount; ++i)
        if (records[i].Id != DRSFirstId + i)
            problems.push_back("directory: entry " + std::to_string(i) + " has id " + std::to_string(records[i].Id) +
                               ", not " + std::to_string(DRSFirstId + i));

    std::vector<int> byOffset(DRSEntryCount);
    std::iota(byOffset.begin(), byOffset.end(), 0);
    std::stable_sort(byOffset.begin(), byOffset.end(), [&](int a, int b) { return records[a].Offset < records[b].Offset; });
    if (!std::is_sorted(byOffset.begin(), byOffset.end()))
        problems.push_back("directory: the entries' data are not in index order");

    std::int64_t end = DRSHeaderSize;
    int last = -1;
    for (int i : byOffset) {
        const TDRSEntry& record = records[i];
        if (record.Offset > end)
            problems.push_back("directory: a gap of " + std::to_string(record.Offset - end) + " bytes before entry " +
                               std::to_string(i));
        else if (record.Offset < end && record.Size > 0)
            problems.push_back("directory: entry " + std::to_string(i) +
                               (last < 0 ? std::string(" overlaps the header") : " overlaps entry " + std::to_string(last)));
        if (record.Offset + std::int64_t(record.Size) > end) {
            end = record.Offset + std::int64_t(record.Size);
            last = i;
        }
    }
    if (archive.ImageSize() > end)
        problems.push_back("directory: " + std::to_string(archive.ImageSize() - end) + " bytes after the last entry");
    return problems;
}

} // namespace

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
    std::vector<std::string> problems = directoryProblems(archive);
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
