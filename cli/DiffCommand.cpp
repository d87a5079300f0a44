/*
 * Compares two archives, optionally writes the new one's differing entries as a patch, then shows
 * the result as text or JSON. One comparison feeds all three outputs, so the patch and the report
 * name the same entries. The patch is written before anything is shown, so a failed write leaves
 * no report of success behind. The exit status comes from the comparison alone and is the same
 * with or without a patch.
 */
#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "edit/EntryFiles.h"
#include "edit/Patch.h"
#include "edit/ZipPatch.h"
#include "facts/Comparison.h"
#include "platform/PrintableText.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

struct DiffOptions {
    std::string oldArchive;
    std::string newArchive;
    bool json = false;
    std::string extract; // a folder, or a FILE.zip, for the new archive's differing entries; empty: none
    bool force = false;
    std::string name;        // the patch's name in its manifest
    std::string description; // what it does, in its manifest
};

// What diff found, and where the patch went.
struct Differences {
    // These pointers borrow from the caller: the options and both archives have to outlive this
    // struct, as they do in diffArchives.
    const DiffOptions* options;
    const LoadedArchive* oldArchive;
    const LoadedArchive* newArchive;
    Comparison comparison;
};

// The lines of the differences on standard output; the summary unless quiet.
void printText(const Differences& found)
{
    std::vector<std::string> lines = comparisonLines(found.comparison, found.oldArchive->archive, found.newArchive->archive);
    // comparisonLines puts its summary last, and back and pop_back rely on there being at least
    // that line. It is split off because the differences are findings, printed even when quiet,
    // while the summary is not.
    std::string summary = lines.back();
    lines.pop_back();
    for (const std::string& line : lines)
        print(line);
    if (!found.options->extract.empty())
        summary += ", written to " + found.options->extract;
    say(summary);
}

Json toJson(const Differences& found)
{
    const DiffOptions& options = *found.options;
    Json document = jsonDocument("diff");
    document["old"] = archiveJson(*found.oldArchive);
    document["new"] = archiveJson(*found.newArchive);
    // Counted by subtraction: with 144 entries and 3 of them differing, 141 are identical. This
    // relies on the differing list naming an entry once at most.
    document["identical"] = DRSEntryCount - static_cast<int>(found.comparison.differing.size());
    document["different"] = Json::array();
    for (int index : found.comparison.differing)
        document["different"].push_back({{"index", index},
                                         {"old", entryJson(found.oldArchive->archive, index)},
                                         {"new", entryJson(found.newArchive->archive, index)}});
    // Set to an empty array first, so that a script finds a list here even when the headers do not
    // differ.
    document["header"] = Json::array();
    for (const std::string& line : found.comparison.header)
        document["header"].push_back(printableText(line));
    // Null tells a script that no patch was asked for.
    document["patch"] = options.extract.empty() ? Json(nullptr) : Json(printableText(options.extract));
    return document;
}

// The new archive's differing entries and the manifest, as a patch folder or one zip file, put
// in place whole.
void writePatch(const Differences& found)
{
    const DiffOptions& options = *found.options;
    const std::vector<int>& differing = found.comparison.differing;
    // Kept in a variable of its own because the file list below is given its bytes as a pointer
    // and a length. It has to stay alive and unchanged until the folder or the zip has been
    // written.
    const std::string manifest =
        manifestJson(makeManifest(*found.oldArchive, *found.newArchive, differing, options.name, options.description))
            .dump(2) +
        "\n";
    // The entries are taken from the new archive, so the patch carries the sounds that turn the
    // old one into the new.
    std::vector<NamedContents> files = entryFiles(found.newArchive->archive, {differing.begin(), differing.end()});
    files.push_back({ManifestFileName, manifest.data(), manifest.size()});
    // The name alone decides the form: a zip name gives one file, anything else a folder. The
    // folder writer is handed the --force choice itself, while the zip branch below does its own
    // check.
    if (!isZipName(options.extract))
        return writeWholeFolder(options.extract, files, options.force, isPatchFileName);
    // Refuses before the zip is built in memory, so no work is spent on an output that may not be
    // replaced.
    refuseExistingOutput(options.extract, options.force);
    const std::vector<std::uint8_t> zip = zipOf(files);
    AtomicFileWriter writer(AtomicFileWriter::Links::Replace,
                            options.force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    if (!writer.writeWhole(options.extract, zip.data(), zip.size()))
        writer.raise();
}

Outcome diffArchives(const DiffOptions& options)
{
    LoadedArchive oldArchive, newArchive;
    loadArchive(oldArchive, options.oldArchive, FileAccess::Read);
    loadArchive(newArchive, options.newArchive, FileAccess::Read);
    // Both archives are loaded by now and live until this function returns, which covers the uses
    // of the pointers stored here.
    const Differences found {&options, &oldArchive, &newArchive, compareArchives(oldArchive.archive, newArchive.archive)};
    // If the write throws, neither show nor the return below is reached. The command then ends in
    // trouble, not with the status that says the archives differ.
    if (!options.extract.empty())
        writePatch(found);
    show(found, options.json);
    // Differences give the same status when --extract succeeded, so a script under set -e has to
    // allow for it, as the example in the help does.
    return found.comparison.alike() ? Outcome::Done : Outcome::Found;
}

} // namespace

Command addDiffCommand(CLI::App& app)
{
    // Shared with the run function, because the parser fills these fields only after this function
    // has returned.
    auto options = std::make_shared<DiffOptions>();
    CLI::App* command = app.add_subcommand(
        "diff", "Compare two archives entry by entry; status 0 when alike, 1 when they differ, 2 on trouble");
    // Status 1 means the archives differ: an archive that cannot be read, or a patch that cannot
    // be written, is trouble.
    Command diff {command, [options] { return diffArchives(*options); }, {}, true};
    diff.rules.require(command->add_option("OLD", options->oldArchive, "the archive before"));
    diff.rules.require(command->add_option("NEW", options->newArchive, "the archive after"));
    addJsonOption(*command, options->json);
    CLI::Option* extract = addValueOption(*command, "--extract", options->extract, "DIR",
                                          "write NEW's differing entries and a manifest to DIR, a patch folder for import, or "
                                          "to DIR.zip, one zip file; the status is still 1, as the archives differ");
    // Force, name and description are read only while a patch is written, so giving one without
    // --extract is refused, not ignored.
    diff.rules.needs(command->add_flag("--force", options->force, "with --extract, replace an older patch"), extract);
    diff.rules.needs(addValueOption(*command, "--name", options->name, "NAME", "with --extract, the patch's name"), extract);
    diff.rules.needs(addValueOption(*command, "--description", options->description, "LINE",
                                    "with --extract, what the patch does, in a line"),
                     extract);
    addQuietOption(*command);
    addExamples(*command, {"diff original.drs modded.drs    status 0 alike, 1 different",
                           "diff original.drs modded.drs --extract patch/ || [ $? -eq 1 ]   (under set -e)",
                           "diff original.drs modded.drs --extract voices.zip --name voices"});
    return diff;
}
