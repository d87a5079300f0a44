#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Formats.h"
#include "platform/Files.h"
#include "sound/WAVInfo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

struct Replacement {
    int index;
    std::string file;
};

// What keeps `replacement` from matching the entry it replaces, naming both formats, or nothing.
std::string mismatch(const WAVInfo& replacement, const WAVInfo& replaced, int index)
{
    std::string why;
    if (!replacement.wellFormed())
        why = "not a well-formed WAV file (" + replacement.problems.front() + ")";
    else if (!replacement.isPCM())
        why = "not PCM";
    else if (!replacement.sameFormatAs(replaced))
        why = "another format";
    if (why.empty())
        return why;
    return why + ": " + replacement.formatText() + "; entry " + entryNumber(index) + " is " + replaced.formatText();
}

// The entry that a file in an import folder stands for, or -1. Only NNN.wav names an entry, or
// with conversion NNN.* of an audio type; anything else is left alone, never guessed at.
int entryIndexOf(const std::string& name, bool anyAudio)
{
    static const std::set<std::string> audioTypes = {"wav", "flac", "ogg", "oga", "opus", "mp3", "aiff", "aif"};
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() < 5 || name[3] != '.' || !std::all_of(name.begin(), name.begin() + 3, digit))
        return -1;
    std::string type = name.substr(4);
    if (anyAudio)
        std::transform(type.begin(), type.end(), type.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (anyAudio ? !audioTypes.contains(type) : type != "wav")
        return -1;
    const int index = std::stoi(name.substr(0, 3));
    return index < DRSEntryCount ? index : -1;
}

// Puts converted bytes in place of the entry's, named after the file they came from.
void put(TWAVStream& entry, const ConvertedAudio& converted, const std::string& file)
{
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(converted.wav.size());
    std::copy(converted.wav.begin(), converted.wav.end(), image.get());
    entry.LoadFromWAVImage(std::move(image), static_cast<std::int32_t>(converted.wav.size()), file);
}

// Puts every replacement in place, then rebuilds the directory and saves, in place or to
// `output`. Nothing reaches the disk before the save, so a refusal anywhere writes nothing.
int replaceAll(const std::string& archivePath, const std::vector<Replacement>& replacements, const ReplaceOptions& options)
{
    SilentPrompter quiet;
    TDRSObject archive;
    archive.OnModified = [](TObject*) {}; // entries report their changes to the archive
    archive.Open(archivePath);

    int mismatched = 0;
    for (const Replacement& replacement : replacements) {
        TWAVStream& entry = *archive.Sounds(replacement.index);
        const WAVInfo replaced = inspectWAV(entry);
        if (options.convert) {
            put(entry, convertReporting(replacement.file, targetFormat(replaced, options.format, replacement.index)),
                replacement.file);
            continue; // made in the target format: nothing to compare
        }
        try {
            entry.LoadFromWAVFile(replacement.file);
        } catch (const Exception& failure) {
            throw Exception(replacement.file + ": " + failure.what());
        }
        if (std::string why = mismatch(inspectWAV(entry), replaced, replacement.index); !why.empty()) {
            ++mismatched;
            std::fprintf(stderr, "%s: %s: %s\n", options.strict ? "error" : "warning", replacement.file.c_str(), why.c_str());
        }
    }
    if (options.strict && mismatched)
        throw Exception(std::to_string(mismatched) + " of the files do not match their entries (--strict): nothing written");

    archive.RebuildDirectory();
    const bool inPlace = options.output.empty() || resolvedPath(options.output) == resolvedPath(archivePath);
    const std::string& target = inPlace ? archivePath : options.output;
    try {
        inPlace ? archive.Save() : archive.SaveAs(options.output);
    } catch (const Exception& failure) {
        throw Exception(target + ": " + failure.what() + ": nothing changed");
    }
    for (const Replacement& replacement : replacements)
        std::printf("replaced %03d with %s (%d bytes)\n", replacement.index, replacement.file.c_str(),
                    archive.Sounds(replacement.index)->Size());
    std::printf("saved %s\n", target.c_str());
    return 0;
}

} // namespace

int replaceEntry(const ReplaceOptions& options)
{
    return replaceAll(options.archive, {{options.index, options.file}}, options);
}

int importFolder(const ReplaceOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(options.folder, error))
        throw Exception(options.folder + ": no such folder");

    std::vector<std::string> ignored;
    std::map<int, std::string> candidates; // by index, so in entry order
    for (const auto& item : fs::directory_iterator(options.folder)) {
        const std::string name = item.path().filename().string();
        const int index = entryIndexOf(name, options.convert);
        if (index < 0) {
            ignored.push_back(name);
            continue;
        }
        if (auto [other, added] = candidates.emplace(index, item.path().string()); !added)
            throw Exception(options.folder + ": both " + other->second + " and " + item.path().string() +
                            " would replace entry " + name.substr(0, 3) + ": nothing written");
    }
    std::sort(ignored.begin(), ignored.end());
    for (const std::string& name : ignored)
        std::printf("ignored %s\n", name.c_str());
    if (candidates.empty())
        throw Exception(options.folder + ": holds no file named 000.wav to 143.wav: nothing written");
    std::vector<Replacement> replacements;
    for (const auto& [index, file] : candidates)
        replacements.push_back({index, file});
    return replaceAll(options.archive, replacements, options);
}
