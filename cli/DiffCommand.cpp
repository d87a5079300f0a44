#include "archive/Canonical.h"
#include "cli/ArchiveReport.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryFiles.h"
#include "cli/EntryNumbers.h"
#include "platform/PrintableText.h"
#include "sound/WAVInfo.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <iostream>
#include <memory>

namespace {

struct DiffOptions {
    std::string first;
    std::string second;
    bool json = false;
    std::optional<std::string> extract; // a folder for the second archive's differing entries
    bool force = false;
};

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
            lines.push_back("entry " + std::to_string(i) + " has id " + std::to_string(a.Header().Directory[i].Id) +
                            ", then " + std::to_string(b.Header().Directory[i].Id));
    auto placement = [](const TDRSObject& archive) {
        std::vector<std::string> texts;
        for (const TDRSDeparture& departure : departuresFromCanonical(archive.Header(), archive.ImageSize()))
            if (departure.kind == TDRSDeparture::Kind::Placement)
                texts.push_back(departure.text);
        return texts;
    };
    const std::vector<std::string> before = placement(a), after = placement(b);
    if (before != after) {
        for (const std::string& text : before)
            lines.push_back("first: " + text);
        for (const std::string& text : after)
            lines.push_back("second: " + text);
    }
    return lines;
}

nlohmann::json sideJson(const TWAVStream& entry)
{
    const WAVInfo wav = inspectWAV(entry);
    return {{"size", entry.Size()}, {"format", wav.formatText()}, {"duration_ms", wav.durationMilliseconds()},
            {"sha256", sha256Hex(entry)}};
}

std::string sideText(const TWAVStream& entry)
{
    const WAVInfo wav = inspectWAV(entry);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", wav.durationSeconds());
    return std::to_string(entry.Size()) + " bytes, " + wav.formatText() + ", " + seconds;
}

void diffArchives(const DiffOptions& options)
{
    SilentPrompter quiet;
    TDRSObject first, second;
    // An archive that cannot be read is trouble, as for cmp: status 2, not a difference.
    for (auto [archive, path] : {std::pair {&first, &options.first}, std::pair {&second, &options.second}}) {
        try {
            loadArchive(*archive, *path, FileAccess::Read);
        } catch (const Exception& failure) {
            throw UsageError(describe(failure));
        }
    }

    std::vector<int> differing;
    for (int i = 0; i < DRSEntryCount; ++i)
        if (!sameBytes(*first.Sounds(i), *second.Sounds(i)))
            differing.push_back(i);
    const std::vector<std::string> header = headerDifferences(first, second);

    if (options.extract)
        writeEntryFiles(second, {differing.begin(), differing.end()}, *options.extract, options.force);

    const std::size_t identical = static_cast<std::size_t>(DRSEntryCount) - differing.size();
    if (options.json) {
        nlohmann::json entries = nlohmann::json::array();
        for (int index : differing)
            entries.push_back({{"index", index}, {"old", sideJson(*first.Sounds(index))}, {"new", sideJson(*second.Sounds(index))}});
        nlohmann::json headerLines = nlohmann::json::array();
        for (const std::string& line : header)
            headerLines.push_back(printableText(line));
        std::cout << nlohmann::json {{"identical", identical}, {"different", entries}, {"header", headerLines}}.dump(2) << '\n';
    } else {
        for (const std::string& line : header)
            say("header: " + line);
        for (int index : differing)
            say(entryNumber(index) + ": " + sideText(*first.Sounds(index)) + " -> " + sideText(*second.Sounds(index)));
        say(counted(identical, "entry", "entries") + " identical, " + std::to_string(differing.size()) + " different" +
            (options.extract ? ", written to " + *options.extract : ""));
    }
    setCommandStatus(differing.empty() && header.empty() ? 0 : 1);
}

} // namespace

void addDiffCommand(CLI::App& app)
{
    auto options = std::make_shared<DiffOptions>();
    CLI::App* command = app.add_subcommand(
        "diff", "Compare two archives entry by entry; status 0 when alike, 1 when they differ, 2 on trouble");
    command->add_option("A", options->first, "the first archive, the old one")->required();
    command->add_option("B", options->second, "the second archive, the new one")->required();
    command->add_flag("--json", options->json, "one JSON document for scripts");
    command->add_option("--extract", options->extract,
                        "write B's differing entries to DIR/NNN.wav: a patch folder for import");
    command->add_flag("--force", options->force, "with --extract, replace files that exist");
    command->callback([options] { diffArchives(*options); });
}
