#include "cli/Commands.h"
#include "report/Comparison.h"
#include "cli/Console.h"
#include "cli/EntryFiles.h"
#include "report/Json.h"
#include "cli/Patch.h"
#include "platform/PrintableText.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

struct DiffOptions {
    std::string oldArchive;
    std::string newArchive;
    bool json = false;
    std::optional<std::string> extract; // a folder for the new archive's differing entries
    bool force = false;
};

// The new archive's differing entries and the manifest, as a patch folder put in place whole; one
// that cannot be written is trouble, as an archive that cannot be read is.
void writePatch(const DiffOptions& options, const TDRSObject& oldArchive, const TDRSObject& newArchive,
                const std::vector<int>& differing)
{
    const std::string manifest =
        manifestJson(makeManifest(options.oldArchive, oldArchive, options.newArchive, newArchive, differing)).dump(2) + "\n";
    std::vector<NamedContents> files = entryFiles(newArchive, {differing.begin(), differing.end()});
    files.push_back({ManifestFileName, manifest.data(), manifest.size()});
    try {
        writeWholeFolder(*options.extract, files, options.force, isPatchFileName);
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

    const Comparison comparison = compareArchives(oldArchive, newArchive);
    const std::vector<int>& differing = comparison.differing;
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
        for (const std::string& line : comparison.header)
            document["header"].push_back(printableText(line));
        document["patch"] = options.extract ? Json(printableText(*options.extract)) : Json(nullptr);
        printJson(document);
    } else {
        std::vector<std::string> lines = comparisonLines(comparison, oldArchive, newArchive);
        if (options.extract)
            lines.back() += ", written to " + *options.extract;
        for (const std::string& line : lines)
            say(line);
    }
    return comparison.alike() ? Outcome::Done : Outcome::Found;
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
