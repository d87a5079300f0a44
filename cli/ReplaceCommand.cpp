#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryNumbers.h"
#include "cli/Formats.h"
#include "platform/Files.h"
#include "sound/WAVInfo.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

struct ReplaceOptions {
    std::string archive;
    std::string index;     // replace: the entry, in decimal
    std::string file;      // replace: the WAV file, or any audio file with --convert
    std::string folder;    // import: the folder of NNN.wav (NNN.* with --convert) files
    std::string output;    // empty: save in place
    bool strict = false;
    bool convert = false;  // convert each file to its entry's format, or to `format`
    bool asIs = false;     // take a file that is not a plain PCM WAV as it is
    bool dryRun = false;   // say what would be done; write nothing, take no lock
    bool backup = false;   // keep the archive a save in place replaces as ARCHIVE.bak
    bool matchLoudness = false; // convert to the loudness of the entry replaced
    FormatChoice format;
};

// The archive's size once its entries lie back to back after the header.
std::int64_t savedSize(const TDRSObject& archive)
{
    std::int64_t size = DRSHeaderSize;
    for (int i = 0; i < DRSEntryCount; ++i)
        size += archive.Sounds(i)->Size();
    return size;
}

std::string formatAndSize(const TWAVStream& entry)
{
    return inspectWAV(entry).formatText() + ", " + std::to_string(entry.Size()) + " bytes";
}

struct Replacement {
    int index;
    std::string file;
};

// Puts converted bytes in place of the entry's, named after the file they came from.
void put(TWAVStream& entry, const ConvertedAudio& converted, const std::string& file)
{
    auto image = std::make_shared_for_overwrite<std::uint8_t[]>(converted.wav.size());
    std::copy(converted.wav.begin(), converted.wav.end(), image.get());
    entry.LoadFromWAVImage(std::move(image), static_cast<std::int32_t>(converted.wav.size()), file);
}

// Loads a WAV file into the entry; a file that is no WAV file at all is named as such, with
// the way to take it when libsndfile can read it.
void load(TWAVStream& entry, const std::string& file)
{
    try {
        entry.LoadFromWAVFile(file);
    } catch (const Exception& failure) {
        if (std::string(failure.what()) != "Invalid WAV file.")
            throw;
        throw Exception(file + ": not a WAV file (it does not begin with RIFF)" +
                        (isReadableAudio(file) ? "; --convert converts it" : ""));
    }
}

// Puts every replacement in place, then rebuilds the directory and saves, in place or to
// `output`. Nothing reaches the disk before the save, so a refusal anywhere writes nothing.
void replaceAll(const std::vector<Replacement>& replacements, const ReplaceOptions& options)
{
    const bool inPlace = options.output.empty() || resolvedPath(options.output) == resolvedPath(options.archive);
    if (options.backup && !inPlace)
        throw UsageError("--backup keeps the archive that a save in place replaces: it goes without -o");
    SilentPrompter quiet;
    TDRSObject archive;
    archive.OnModified = [](TObject*) {}; // entries report their changes to the archive
    // A copy only reads its source: it needs no right to write it, and takes no lock from an
    // editor; nor does a dry run, which writes nothing.
    loadArchive(archive, options.archive, inPlace && !options.dryRun ? FileAccess::Edit : FileAccess::Read);

    int mismatched = 0;
    std::vector<std::string> planned;
    for (const Replacement& replacement : replacements) {
        TWAVStream& entry = *archive.Sounds(replacement.index);
        const WAVInfo replaced = inspectWAV(entry);
        const std::string before = formatAndSize(entry);
        if (options.convert) {
            std::optional<LoudnessReference> match;
            if (options.matchLoudness)
                match = LoudnessReference {entry.Memory(), static_cast<std::size_t>(entry.Size())};
            put(entry,
                convertReporting(replacement.file, targetFormat(replaced, options.format, replacement.index), match,
                                 replacement.index),
                replacement.file);
        } else {
            load(entry, replacement.file);
        }
        planned.push_back("would replace " + entryNumber(replacement.index) + ": " + before + " -> " +
                          formatAndSize(entry) + (options.convert ? " (converted from " : " (") + replacement.file + ")");
        if (options.convert)
            continue; // made in the target format: nothing to compare
        const WAVInfo wav = inspectWAV(entry);
        std::string why;
        if (!wav.isPlainPCM()) {
            const std::string what = replacement.file + ": not a plain PCM WAV file (" +
                                     (wav.wellFormed() ? wav.formatText() : wav.problems.front()) + ")";
            if (!options.asIs)
                throw Exception(what + ": --convert converts it, --as-is takes its bytes as they are; nothing written");
            why = what + ", taken as it is";
        } else if (!wav.sameFormatAs(replaced)) {
            why = replacement.file + ": another format: " + wav.formatText();
        }
        if (why.empty())
            continue;
        ++mismatched;
        const std::string line = why + "; entry " + entryNumber(replacement.index) + " is " + replaced.formatText();
        options.strict ? complain(line) : warn(line);
    }
    if (options.strict && mismatched)
        throw Exception(counted(mismatched, "file does", "files do") + " not match " +
                        (mismatched == 1 ? "its entry" : "their entries") + " (--strict): nothing written");

    archive.RebuildDirectory();
    const std::string& target = inPlace ? options.archive : options.output;
    if (options.dryRun) {
        for (const std::string& line : planned)
            say(line);
        say("would save " + target + ": " + std::to_string(archive.ImageSize()) + " bytes -> " +
            std::to_string(savedSize(archive)) + " bytes; nothing written (--dry-run)");
        return;
    }
    const std::string backup = options.backup ? options.archive + ".bak" : std::string();
    try {
        inPlace ? archive.Save(backup) : archive.SaveAs(options.output);
    } catch (const Exception& failure) {
        throw Exception("cannot save " + target + ": " + (failure.reason().empty() ? failure.what() : failure.reason()) +
                        " (nothing changed)");
    }
    for (const Replacement& replacement : replacements)
        say("replaced " + entryNumber(replacement.index) + " with " + replacement.file + " (" +
            std::to_string(archive.Sounds(replacement.index)->Size()) + " bytes)");
    say("saved " + target + (backup.empty() ? "" : "; the archive it replaced is " + backup));
}

// Why a file in an import folder stands for no entry, or nothing when it stands for `index`.
// Only NNN.wav names an entry (any case), or with conversion NNN.* of an audio type; anything else
// is left alone, never guessed at.
std::optional<std::string> whyIgnored(const std::string& name, bool convert, int& index)
{
    static const std::set<std::string> audioTypes = {"wav", "flac", "ogg", "oga", "opus", "mp3", "aiff", "aif"};
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string wanted = convert ? "not named NNN.wav or NNN with an audio type" : "not named NNN.wav";
    if (name.size() < 5 || name[3] != '.' || !std::all_of(name.begin(), name.begin() + 3, digit))
        return wanted;
    std::string type = name.substr(4);
    std::transform(type.begin(), type.end(), type.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (!audioTypes.contains(type))
        return wanted;
    index = std::stoi(name.substr(0, 3));
    if (index >= DRSEntryCount)
        return "outside 0 to 143";
    if (type != "wav" && !convert)
        return "needs --convert";
    return std::nullopt;
}

void importFolder(const ReplaceOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(options.folder, error))
        throw Exception("cannot import " + options.folder + ": no such folder");

    std::map<std::string, std::string> ignored; // by name, so in name order
    std::map<int, std::string> candidates;      // by index, so in entry order
    for (const auto& item : fs::directory_iterator(options.folder)) {
        const std::string name = item.path().filename().string();
        int index = -1;
        if (std::optional<std::string> why = whyIgnored(name, options.convert, index)) {
            ignored.emplace(name, *why);
            continue;
        }
        if (auto [other, added] = candidates.emplace(index, item.path().string()); !added)
            throw Exception("cannot import " + options.folder + ": both " + other->second + " and " +
                            item.path().string() + " would replace entry " + entryNumber(index) + ": nothing written");
    }
    for (const auto& [name, why] : ignored)
        say("ignored " + name + ": " + why);
    if (candidates.empty())
        throw Exception("cannot import " + options.folder + ": it holds no file named 000.wav to 143.wav: nothing written");
    std::vector<Replacement> replacements;
    for (const auto& [index, file] : candidates)
        replacements.push_back({index, file});
    replaceAll(replacements, options);
}

// The options replace and import share: where to save, how to take files that do not match.
void addSavingOptions(CLI::App& command, ReplaceOptions& options)
{
    command.add_option("-o,--output", options.output, "save to this file instead of in place; the archive is only read");
    command.add_flag("--strict", options.strict, "refuse files whose format differs from their entry's");
    CLI::Option* convert = command.add_flag("--convert", options.convert,
                                            "convert any audio file (WAV, FLAC, Ogg, Opus, MP3, AIFF) to its entry's format");
    command.add_flag("--as-is", options.asIs, "take a WAV file that is not plain PCM as it is")->excludes(convert);
    command.add_flag("--match-loudness", options.matchLoudness,
                     "with --convert, give each sound the loudness of the entry it replaces")
        ->needs(convert);
    command.add_flag("--dry-run", options.dryRun, "say what would be replaced and the sizes; write nothing");
    command.add_flag("--backup", options.backup, "keep the archive a save in place replaces as ARCHIVE.bak");
    addFormatOptions(command, options.format, convert);
}

} // namespace

void addReplaceCommands(CLI::App& app)
{
    auto replace = std::make_shared<ReplaceOptions>();
    CLI::App* command = app.add_subcommand("replace", "Put a WAV file in place of one entry, rebuild and save");
    command->add_option("ARCHIVE", replace->archive, "the DRS archive")->required();
    command->add_option("INDEX", replace->index, "the entry, 0 to 143 (decimal; 017 is entry 17)")->required();
    command->add_option("WAVFILE", replace->file, "the replacement")->required();
    addSavingOptions(*command, *replace);
    command->callback([replace] { replaceAll({{entryIndexArgument(replace->index, "INDEX"), replace->file}}, *replace); });

    auto import = std::make_shared<ReplaceOptions>();
    command = app.add_subcommand("import", "Put every DIR/NNN.wav in place of its entry, rebuild and save");
    command->add_option("ARCHIVE", import->archive, "the DRS archive")->required();
    command->add_option("DIR", import->folder, "the folder of NNN.wav files")->required();
    addSavingOptions(*command, *import);
    command->callback([import] { importFolder(*import); });
}
