#include "archive/Canonical.h"
#include "archive/EntryNumbers.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryFiles.h"
#include "cli/Json.h"
#include "cli/Patch.h"
#include "platform/PrintableText.h"
#include "sound/WAVInfo.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <memory>

namespace {

struct DiffOptions {
    std::string oldArchive;
    std::string newArchive;
    bool json = false;
    std::optional<std::string> extract; // a folder for the new archive's differing entries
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
            lines.push_back(entryLabel(i) + " has id " + std::to_string(a.Header().Directory[i].Id) + ", then " +
                            std::to_string(b.Header().Directory[i].Id));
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
            lines.push_back("old: " + text);
        for (const std::string& text : after)
            lines.push_back("new: " + text);
    }
    return lines;
}

std::string sideText(const TWAVStream& entry)
{
    const WAVInfo wav = inspectWAV(entry);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", wav.durationSeconds());
    return std::to_string(entry.Size()) + " bytes, " + wav.formatText() + ", " + seconds;
}

// The new archive's differing entries and the manifest, as a patch folder; one that cannot be
// written is trouble, as an archive that cannot be read is.
void writePatch(const DiffOptions& options, const TDRSObject& oldArchive, const TDRSObject& newArchive,
                const std::vector<int>& differing)
{
    const std::string manifest =
        manifestJson(makeManifest(options.oldArchive, oldArchive, options.newArchive, newArchive, differing)).dump(2) + "\n";
    std::vector<NamedContents> files = entryFiles(newArchive, {differing.begin(), differing.end()});
    files.push_back({ManifestFileName, manifest.data(), manifest.size()});
    try {
        writeFolder(*options.extract, files, options.force);
    } catch (const Exception& failure) {
        throw Trouble(describe(failure));
    }
}

Outcome diffArchives(const DiffOptions& options)
{
    SilentPrompter quiet;
    TDRSObject oldArchive, newArchive;
    loadArchiveToCompare(oldArchive, options.oldArchive);
    loadArchiveToCompare(newArchive, options.newArchive);

    std::vector<int> differing;
    for (int i = 0; i < DRSEntryCount; ++i)
        if (!sameBytes(*oldArchive.Sounds(i), *newArchive.Sounds(i)))
            differing.push_back(i);
    const std::vector<std::string> header = headerDifferences(oldArchive, newArchive);
    if (options.extract)
        writePatch(options, oldArchive, newArchive, differing);

    const std::size_t identical = static_cast<std::size_t>(DRSEntryCount) - differing.size();
    if (options.json) {
        Json document = jsonDocument("diff");
        document["old"] = archiveJson(options.oldArchive, oldArchive);
        document["new"] = archiveJson(options.newArchive, newArchive);
        document["identical"] = identical;
        document["different"] = Json::array();
        for (int index : differing)
            document["different"].push_back(
                {{"index", index}, {"old", entryJson(oldArchive, index)}, {"new", entryJson(newArchive, index)}});
        document["header"] = Json::array();
        for (const std::string& line : header)
            document["header"].push_back(printableText(line));
        document["patch"] = options.extract ? Json(printableText(*options.extract)) : Json(nullptr);
        printJson(document);
    } else {
        for (const std::string& line : header)
            say("header: " + line);
        for (int index : differing)
            say(entryNumber(index) + ": " + sideText(*oldArchive.Sounds(index)) + " -> " +
                sideText(*newArchive.Sounds(index)));
        say(counted(identical, "entry", "entries") + " identical, " + std::to_string(differing.size()) + " different" +
            (options.extract ? ", written to " + *options.extract : ""));
    }
    return differing.empty() && header.empty() ? Outcome::Done : Outcome::Found;
}

} // namespace

Command addDiffCommand(CLI::App& app)
{
    auto options = std::make_shared<DiffOptions>();
    CLI::App* command = app.add_subcommand(
        "diff", "Compare two archives entry by entry; status 0 when alike, 1 when they differ, 2 on trouble");
    command->add_option("OLD", options->oldArchive, "the archive before")->required();
    command->add_option("NEW", options->newArchive, "the archive after")->required();
    command->add_flag("--json", options->json, "one JSON document for scripts");
    command->add_option("--extract", options->extract,
                        "write NEW's differing entries and a manifest to DIR: a patch folder for import")
        ->type_name("DIR");
    command->add_flag("--force", options->force, "with --extract, replace files that exist");
    return {command, [options] { return diffArchives(*options); }};
}
