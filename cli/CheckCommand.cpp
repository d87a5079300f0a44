#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "sound/WAVInfo.h"

#include <algorithm>
#include <cstdio>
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

std::vector<std::string> entryProblems(const TDRSObject& archive)
{
    std::vector<std::string> problems;
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TWAVStream& entry = *archive.Sounds(i);
        WAVInfo wav = inspectWAV(entry);
        const std::string name = "entry " + std::to_string(i) + ": ";
        for (const std::string& problem : wav.problems)
            problems.push_back(name + problem);
        if (wav.hasFmt && wav.fmtLength >= 16 && !wav.isPCM())
            problems.push_back(name + "not PCM (format tag " + std::to_string(wav.formatTag) + ")");
    }
    return problems;
}

} // namespace

int checkArchive(const std::string& path)
{
    SilentPrompter quiet;
    TDRSObject archive;
    try {
        archive.OpenReadOnly(path);
    } catch (const Exception& failure) {
        // An archive the editor would refuse is this command's finding, not a failure to run.
        std::printf("%s\n", failure.what());
        return 1;
    }
    std::vector<std::string> problems = directoryProblems(archive);
    std::vector<std::string> entries = entryProblems(archive);
    problems.insert(problems.end(), entries.begin(), entries.end());
    for (const std::string& problem : problems)
        std::printf("%s\n", problem.c_str());
    if (problems.empty()) {
        std::printf("%s: all well: a canonical directory and 144 well-formed PCM WAV entries\n", path.c_str());
        return 0;
    }
    std::printf("%s: %zu problem%s\n", path.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
    return 1;
}
