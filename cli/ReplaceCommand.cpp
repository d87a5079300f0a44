#include "archive/EntryNumbers.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryArguments.h"
#include "cli/Replacing.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

struct ImportOptions : ReplaceOptions {
    std::string folder; // the folder of NNN.wav (NNN.* with --convert) files
};

struct SingleOptions : ReplaceOptions {
    std::string index; // the entry, in decimal
    std::string file;  // the WAV file, or any audio file with --convert
};

// Why a file in an import folder stands for no entry, or nothing when it stands for `index`.
// Only NNN.wav names an entry (any case), or with conversion NNN.* of an audio type; anything else
// is left alone, never guessed at.
std::optional<std::string> whyIgnored(const std::string& name, bool convert, int& index)
{
    static const std::set<std::string> audioTypes = {"wav", "flac", "ogg", "oga", "opus", "mp3", "aiff", "aif"};
    const std::string wanted = convert ? "not named NNN.wav or NNN with an audio type" : "not named NNN.wav";
    const std::optional<NumberedFileName> numbered = parseNumberedFileName(name);
    if (!numbered || !audioTypes.contains(numbered->type))
        return wanted;
    if (numbered->number >= DRSEntryCount)
        return "outside " + entryRange();
    if (numbered->type != "wav" && !convert)
        return "needs --convert";
    index = numbered->number;
    return std::nullopt;
}

Outcome importFolder(const ImportOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(options.folder, error))
        throw Exception("cannot import " + options.folder + ": no such folder");
    const std::optional<PatchManifest> patch = readManifest(options.folder);

    std::map<std::string, std::string> ignored; // by name, so in name order
    std::map<int, std::string> candidates;      // by index, so in entry order
    for (const auto& item : fs::directory_iterator(options.folder)) {
        const std::string name = item.path().filename().string();
        if (patch && name == ManifestFileName)
            continue;
        int index = -1;
        if (std::optional<std::string> why = whyIgnored(name, options.convert, index)) {
            ignored.emplace(name, *why);
            continue;
        }
        if (auto [other, added] = candidates.emplace(index, item.path().string()); !added)
            throw Exception("cannot import " + options.folder + ": both " + other->second + " and " +
                            item.path().string() + " would replace " + entryLabel(index) + ": nothing written");
    }
    if (candidates.empty() && !patch)
        throw Exception("cannot import " + options.folder + ": it holds no file named " + entryFileName(0) + " to " +
                        entryFileName(DRSEntryCount - 1) + ": nothing written");
    std::vector<Replacement> plan;
    for (const auto& [index, file] : candidates)
        plan.push_back({index, file});
    std::vector<Ignored> skipped;
    for (const auto& [name, why] : ignored)
        skipped.push_back({name, why});
    return replaceEntries("import", plan, options, patch, skipped);
}

// The options replace and import share: where to save, how to take files that do not match.
void addSavingOptions(CLI::App& command, ReplaceOptions& options)
{
    command.add_option("-o,--output", options.output, "save to this file instead of in place; the archive is only read")
        ->type_name("OUT");
    command.add_flag("--strict", options.strict, "refuse what would otherwise be a warning");
    CLI::Option* convert = command.add_flag("--convert", options.convert,
                                            "convert any audio file (WAV, FLAC, Ogg, Opus, MP3, AIFF) to its entry's format");
    command.add_flag("--as-is", options.asIs, "take a WAV file that is not plain PCM as it is")->excludes(convert);
    command.add_flag("--match-loudness", options.matchLoudness,
                     "with --convert, give each sound the loudness of the entry it replaces")
        ->needs(convert);
    command.add_flag("--dry-run", options.dryRun,
                     "check everything and say what would be replaced, with the sizes; write nothing");
    command.add_flag("--backup", options.backup, "keep the archive a save in place replaces as ARCHIVE.bak");
    command.add_flag("--json", options.json, "one JSON document for scripts");
    addFormatOptions(command, options.format, convert);
    addQuietOption(command);
}

} // namespace

Command addReplaceCommand(CLI::App& app)
{
    auto options = std::make_shared<SingleOptions>();
    CLI::App* command = app.add_subcommand("replace", "Put a WAV file in place of one entry, rebuild and save");
    command->add_option("ARCHIVE", options->archive, "the DRS archive")->required();
    command->add_option("INDEX", options->index, "the entry, " + entryRange() + " (decimal; 017 is entry 17)")->required();
    command->add_option("FILE", options->file, "the replacement")->required();
    addSavingOptions(*command, *options);
    return {command, [options] {
                return replaceEntries("replace", {{entryIndexArgument(options->index, "INDEX"), options->file}}, *options);
            }};
}

Command addImportCommand(CLI::App& app)
{
    auto options = std::make_shared<ImportOptions>();
    CLI::App* command = app.add_subcommand("import", "Put every DIR/NNN.wav in place of its entry, rebuild and save");
    command->add_option("ARCHIVE", options->archive, "the DRS archive")->required();
    command->add_option("DIR", options->folder, "the folder of NNN.wav files, or a patch folder of diff --extract")
        ->required();
    addSavingOptions(*command, *options);
    return {command, [options] { return importFolder(*options); }};
}
