/*
 * Names, writes and clears away the folders of sounds that stand beside a page. A folder's name
 * joins the page's name with a key made from the hashes of its sounds, so different sounds get a
 * different folder and the same sounds the same one. Clearing away goes by that name pattern and
 * by what a folder holds, and spares the folder the caller names as `kept`.
 */
#include "report/PageSounds.h"

#include "archive/EntryNumbers.h"
#include "platform/AtomicFolder.h"
#include "platform/Exception.h"
#include "platform/HiddenNames.h"
#include "report/Hashes.h"

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t KeyLength = 8;

// "review" of "mods/review.html": what the sounds folder's name starts with.
std::string pageStem(const std::string& page)
{
    std::string name = nameOf(page);
    // One ending at most is taken off, and a page named just ".html" keeps its whole name, so the
    // stem does not become empty.
    for (const std::string type : {".html", ".htm"})
        if (name.size() > type.size() && name.ends_with(type))
            return name.substr(0, name.size() - type.size());
    return name;
}

// What a sounds folder holds: NNN.wav, or old/ and new/ for a change.
bool isSoundsFileName(const std::string& name)
{
    const std::optional<NumberedFileName> numbered = parseNumberedFileName(name);
    return name == "old" || name == "new" || (numbered && numbered->type == "wav");
}

} // namespace

std::string pageSoundsFolder(const std::string& page, const std::vector<std::string>& hashes)
{
    std::string identity;
    // The order of the hashes counts, and the newline keeps each apart from the next.
    for (const std::string& hash : hashes)
        identity += hash + "\n";
    const std::string key = sha256Hex(reinterpret_cast<const std::uint8_t*>(identity.data()), identity.size());
    const std::string name = pageStem(page) + "_files-" + key.substr(0, KeyLength);
    // "mods/review.html" gives "mods/review_files-" and eight digits; "review.html" gives the same
    // without a folder before it.
    return page.find('/') == std::string::npos ? name : folderOf(page) + "/" + name;
}

void writePageSounds(const std::string& folder, const std::vector<NamedContents>& files,
                     const std::function<void(std::size_t written)>& written)
{
    const std::optional<WriteFailure> failure =
        writeFolderWhole(folder, files, AtomicFolderWriter::Existing::Replace, isSoundsFileName, written);
    // Tested first, since the next test is true of every failure.
    if (failure && failure->alreadyThere)
        throw Exception("cannot replace " + folder + ": " + failure->reason + " (nothing written)");
    if (failure)
        throw Exception("cannot write " + failure->path + ": " + failure->reason, failure->reason);
}

void removeOlderPageSounds(const std::string& page, const std::string& kept)
{
    const std::string folder = folderOf(page);
    // "NAME_files-" and eight hexadecimal digits: a sounds folder of a page of this name; hidden,
    // ".NAME_files-KEY.zumel-XXXXXX", the build of one that a killed run left.
    const std::string stem = std::regex_replace(pageStem(page), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    // The stem has its special characters escaped, so a page named "a.b" does not match the
    // folders of "aXb". The first group leaves out the leading dot and the build's suffix, so a
    // folder and its unfinished build give the same name.
    const std::regex named("\\.?(" + stem + "_files-[0-9a-f]{" + std::to_string(KeyLength) + "})(\\.zumel-.*)?");
    std::vector<std::string> names;
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields no items instead of an
    // exception. Names are gathered first, so nothing is removed while the folder is being read.
    for (const auto& item : fs::directory_iterator(folder, error)) {
        std::smatch match;
        const std::string name = item.path().filename().string();
        if (std::regex_match(name, match, named) && match[1] != nameOf(kept))
            names.push_back(match[1]);
    }
    for (const std::string& name : names) {
        const fs::path path = fs::path(folder) / name;
        // The status of the link itself is asked for, so a symbolic link to a folder does not
        // count as one. A name known only from an unfinished build has no folder here and is
        // passed over.
        bool ours = fs::is_directory(fs::symlink_status(path, error));
        // A single other name, such as notes.txt, spares the whole folder.
        for (const auto& item : fs::directory_iterator(path, error))
            ours = ours && isSoundsFileName(item.path().filename().string());
        if (ours)
            fs::remove_all(path, error);
    }
    removeLeftovers(folder, names);
}
