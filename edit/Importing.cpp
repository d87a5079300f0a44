#include "edit/Importing.h"

#include "archive/EntryNumbers.h"
#include "convert/AudioTypes.h"
#include "platform/Exception.h"

#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// What an import makes of one name in its folder: the entry it stands for; or, for a name that
// stands for none, why it is left alone; or, for a file that names an entry but cannot be taken
// as it is, the problem.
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

} // namespace

ReplacementPlan importPlan(const std::string& folder, bool convert)
{
    requireFolder(folder);
    ReplacementPlan plan {"import", {}, readManifest(folder), {}, {}, folder};
    std::map<std::string, std::string> ignored; // by name, so in name order
    std::map<int, std::string> candidates;      // by index, so in entry order
    std::map<std::string, Notice> refused;      // by name
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string(), path = item.path().string();
        if (plan.patch && name == ManifestFileName)
            continue;
        const NameInFolder read = readName(name, path, convert);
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
        throw Exception("cannot import " + folder + ": it holds no file named " + entryFileName(0) + " to " +
                            entryFileName(DRSEntryCount - 1) + ": nothing written",
                        {}, folder);
    for (const auto& [index, file] : candidates)
        plan.files.push_back({index, file});
    for (const auto& [name, why] : ignored)
        plan.ignored.push_back({name, why});
    for (const auto& [name, problem] : refused)
        plan.refused.push_back(problem);
    return plan;
}
