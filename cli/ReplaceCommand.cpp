#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/EntryArguments.h"
#include "cli/Replacing.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct ImportOptions : ReplaceOptions {
    std::string folder; // the folder of NNN.wav (NNN.* with --convert) files
};

struct SingleOptions : ReplaceOptions {
    std::string index; // the entry, in decimal
    std::string file;  // the WAV file, or any audio file with --convert
};

// What an import makes of one name in its folder: the entry it stands for; or, for a name that
// stands for none, why it is left alone; or, for a file that names an entry but cannot be taken
// as it is, the problem. Only NNN.wav names an entry (any case), or with conversion NNN.* of an
// audio type; anything else is left alone, never guessed at.
struct NameInFolder {
    std::optional<int> index;
    std::string ignored;
    std::optional<Notice> refused;
};

NameInFolder readName(const std::string& name, const std::string& path, bool convert)
{
    const std::optional<NumberedFileName> numbered = parseNumberedFileName(name);
    if (!numbered || !isAudioType(numbered->type))
        return {std::nullopt, convert ? "not named NNN.wav or NNN with an audio type" : "not named NNN.wav", {}};
    if (numbered->number >= DRSEntryCount)
        return {std::nullopt, "outside " + entryRange(), {}};
    if (numbered->type != "wav" && !convert)
        return {std::nullopt, {}, Notice {"needs-convert", path + ": not a WAV file: --convert converts it", path, numbered->number}};
    return {numbered->number, {}, {}};
}

void requireFolder(const std::string& folder)
{
    std::error_code error;
    if (fs::is_directory(folder, error))
        return;
    const bool file = fs::exists(folder, error);
    throw Exception("cannot import " + folder + ": " + (file ? "it is a file, not a folder" : "no such folder"), {}, folder);
}

// Every file of the folder that stands for an entry, in entry order, and the others in name order.
ReplacementPlan importPlan(const ImportOptions& options)
{
    requireFolder(options.folder);
    ReplacementPlan plan {"import", {}, readManifest(options.folder), {}, {}};
    std::map<std::string, std::string> ignored; // by name, so in name order
    std::map<int, std::string> candidates;      // by index, so in entry order
    std::map<std::string, Notice> refused;      // by name
    for (const auto& item : fs::directory_iterator(options.folder)) {
        const std::string name = item.path().filename().string(), path = item.path().string();
        if (plan.patch && name == ManifestFileName)
            continue;
        const NameInFolder read = readName(name, path, options.convert);
        if (read.refused)
            refused.emplace(name, *read.refused);
        else if (!read.index)
            ignored.emplace(name, read.ignored);
        else if (auto [other, added] = candidates.emplace(*read.index, path); !added)
            refused.emplace(name, Notice {"two-files", "both " + other->second + " and " + path + " would replace " +
                                                           entryLabel(*read.index),
                                          path, *read.index});
    }
    if (candidates.empty() && refused.empty() && !plan.patch)
        throw Exception("cannot import " + options.folder + ": it holds no file named " + entryFileName(0) + " to " +
                            entryFileName(DRSEntryCount - 1) + ": nothing written",
                        {}, options.folder);
    for (const auto& [index, file] : candidates)
        plan.files.push_back({index, file});
    for (const auto& [name, why] : ignored)
        plan.ignored.push_back({name, why});
    for (const auto& [name, problem] : refused)
        plan.refused.push_back(problem);
    return plan;
}

// The options replace and import share: where to save, how to take files that do not match.
void addSavingOptions(CLI::App& command, Command& described, ReplaceOptions& options)
{
    addSaveOptions(command, options, "what would be replaced, with the sizes");
    command.add_flag("--strict", options.strict, "refuse what would otherwise be a warning");
    CLI::Option* convert =
        command.add_flag("--convert", options.convert,
                         "convert any audio file (" + audioTypesInWords() + ") to its entry's format");
    described.rules.excludes(command.add_flag("--as-is", options.asIs, "take a WAV file that is not plain PCM as it is"),
                             convert);
    CLI::Option* match = command.add_flag("--match-loudness", options.matchLoudness,
                                          "with --convert, give each sound the loudness of the entry it replaces, or "
                                          "of --loudness-target");
    described.rules.needs(match, convert);
    described.rules.needs(addLoudnessTargetOption(command, options.loudnessTarget), match);
    addFormatOptions(command, options.format, described.rules, convert);
    addQuietOption(command);
}

} // namespace

Command addReplaceCommand(CLI::App& app)
{
    auto options = std::make_shared<SingleOptions>();
    CLI::App* command = app.add_subcommand("replace", "Put a WAV file in place of one entry, rebuild and save");
    Command replace {command, [options] {
                         const ReplacementPlan plan {"replace", {{entryIndexArgument(options->index), options->file}}, {}, {}, {}};
                         return replaceEntries(plan, *options);
                     },
                     {}};
    replace.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    replace.rules.require(
        command->add_option("INDEX", options->index, "the entry, " + entryRange() + " (decimal; 017 is entry 17)"));
    replace.rules.require(command->add_option("FILE", options->file, "the replacement"));
    addSavingOptions(*command, replace, *options);
    addExamples(*command, {"replace sounds.drs 17 door.wav      rebuild and save in place",
                           "replace sounds.drs 17 door.flac --convert --match-loudness -o modded.drs"});
    return replace;
}

Command addImportCommand(CLI::App& app)
{
    auto options = std::make_shared<ImportOptions>();
    CLI::App* command = app.add_subcommand("import", "Put every DIR/NNN.wav in place of its entry, rebuild and save");
    Command import {command, [options] { return replaceEntries(importPlan(*options), *options); }, {}};
    import.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    import.rules.require(
        command->add_option("DIR", options->folder, "the folder of NNN.wav files, or a patch folder of diff --extract"));
    addSavingOptions(*command, import, *options);
    addExamples(*command, {"import sounds.drs sounds/ -o modded.drs   every sounds/NNN.wav in place of its entry",
                           "import sounds.drs patch/ --dry-run        what a patch would change; writes nothing"});
    return import;
}
