#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "sound/WAVInfo.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

struct Row {
    int index;
    TDRSEntry record;
    WAVInfo wav;
};

std::string formatName(const WAVInfo& wav)
{
    if (!wav.hasFmt)
        return "-";
    return wav.isPCM() ? std::string("PCM") : std::to_string(wav.formatTag);
}

void printTable(const std::vector<Row>& rows)
{
    std::printf("%5s %6s %10s %10s %6s %2s %4s %6s %9s %s\n", "index", "id", "offset", "size", "rate", "ch", "bits",
                "format", "seconds", "wav");
    for (const Row& row : rows)
        std::printf("%5d %6d %10d %10d %6u %2u %4u %6s %9.3f %s\n", row.index, row.record.Id, row.record.Offset,
                    row.record.Size, row.wav.sampleRate, row.wav.channels, row.wav.bitsPerSample,
                    formatName(row.wav).c_str(), row.wav.durationSeconds(), row.wav.wellFormed() ? "ok" : "bad");
}

void printJson(const std::vector<Row>& rows)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const Row& row : rows) {
        entries.push_back({
            {"index", row.index},
            {"id", row.record.Id},
            {"offset", row.record.Offset},
            {"size", row.record.Size},
            {"sample_rate", row.wav.sampleRate},
            {"channels", row.wav.channels},
            {"bits_per_sample", row.wav.bitsPerSample},
            {"format", formatName(row.wav)},
            {"format_tag", row.wav.formatTag},
            {"duration_seconds", row.wav.durationSeconds()},
            {"well_formed", row.wav.wellFormed()},
            {"problems", row.wav.problems},
        });
    }
    std::cout << entries.dump(2) << '\n';
}

} // namespace

int listArchive(const ListOptions& options)
{
    SilentPrompter quiet;
    TDRSObject archive;
    archive.OpenReadOnly(options.archive);
    std::vector<Row> rows;
    for (int i = 0; i < DRSEntryCount; ++i)
        rows.push_back({i, archive.Header().Directory[i], inspectWAV(*archive.Sounds(i))});
    if (options.json)
        printJson(rows);
    else
        printTable(rows);
    return 0;
}
