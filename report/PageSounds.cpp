#include "report/PageSounds.h"

#include "archive/EntryNumbers.h"
#include "facts/Hashes.h"
#include "platform/AtomicFolder.h"
#include "platform/Exception.h"
#include "platform/HiddenNames.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PageKeyLength = 6;
constexpr std::size_t KeyLength = 8;
// A page names its sounds folder in its first players; past this, a page holds its sounds.
constexpr std::size_t LinksWithin = 4 << 20;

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

std::string hashText(const std::string& text)
{
    return sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// "review_files-3f2a9c-": how the name of every sounds folder of the page at `page` begins.
std::string folderPrefix(const std::string& page)
{
    return pageStem(page) + "_files-" + hashText(nameOf(page)).substr(0, PageKeyLength) + "-";
}

bool isHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// What a sounds folder holds: NNN.wav, or old/ and new/ for a change.
bool isSoundsFileName(const std::string& name)
{
    const std::optional<NumberedFileName> numbered = parseNumberedFileName(name);
    return name == "old" || name == "new" || (numbered && numbered->type == "wav");
}

// A folder that holds nothing but sounds.
bool holdsOnlySounds(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return false;
    for (const auto& item : fs::directory_iterator(path, error))
        if (!isSoundsFileName(item.path().filename().string()))
            return false;
    return !error;
}

// The name beside `page` as a path.
std::string besidePage(const std::string& page, std::string_view name)
{
    return page.find('/') == std::string::npos ? std::string(name) : folderOf(page) + "/" + std::string(name);
}

} // namespace

std::string pageSoundsFolder(const std::string& page, const std::vector<std::string>& hashes)
{
    std::string identity;
    for (const std::string& hash : hashes)
        identity += hash + "\n";
    return besidePage(page, folderPrefix(page) + hashText(identity).substr(0, KeyLength));
}

std::string soundsFolderNamedBy(const std::string& page)
{
    FileImage file = readWholeFile(page, FileAccess::Read, std::numeric_limits<std::int64_t>::max(), FileLoading::Map);
    if (file.failure != ReadFailure::None)
        return {};
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.get()),
                                static_cast<std::size_t>(std::min<std::int64_t>(file.size, LinksWithin)));
    // The first player's src="NAME_files-.../003.wav": a name in quotes that holds no slash.
    for (std::size_t at = text.find("_files-"); at != std::string_view::npos; at = text.find("_files-", at + 1)) {
        const std::size_t start = text.find_last_of("\"/", at) + 1, end = text.find('/', at);
        if (start == 0 || end == std::string_view::npos || text[start - 1] != '"')
            continue;
        const std::string_view name = text.substr(start, end - start);
        if (name.find('"') == std::string_view::npos && name.size() > KeyLength && isHex(name.substr(name.size() - KeyLength)))
            return besidePage(page, name);
    }
    return {};
}

FileHandle lockPageFolder(const std::string& page)
{
    FileHandle held(::open(folderOf(page).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.isOpen())
        throw Exception("cannot write " + page + ": " + std::strerror(errno), std::strerror(errno), page);
    // A file system without locks still takes the page, one run at a time as the user runs them.
    while (::flock(held.descriptor(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (const std::string named = soundsFolderNamedBy(page); !named.empty())
        restoreSetAside(named);
    return held;
}

void writePageSounds(const std::string& folder, const std::vector<NamedContents>& files,
                     const std::function<void(std::size_t written)>& written)
{
    writeFolderWhole(folder, files, AtomicFolderWriter::Existing::Replace, isSoundsFileName, written);
}

void removeReplacedPageSounds(const std::string& page, const std::string& replaced, const std::string& kept)
{
    const std::string folder = folderOf(page), prefix = folderPrefix(page);
    std::vector<std::string> names;
    if (!replaced.empty())
        names.push_back(nameOf(replaced));
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (name.size() == prefix.size() + KeyLength && name.starts_with(prefix) && isHex(name.substr(prefix.size())))
            names.push_back(name);
    }
    std::erase_if(names, [&](const std::string& name) { return name == nameOf(kept); });
    for (const std::string& name : names)
        if (holdsOnlySounds(fs::path(folder) / name))
            fs::remove_all(fs::path(folder) / name, error);
    if (!kept.empty())
        names.push_back(nameOf(kept));
    removeLeftovers(folder, names);
}
