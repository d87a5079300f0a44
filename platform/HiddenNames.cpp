#include "platform/HiddenNames.h"

#include "platform/Files.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char NameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 6;
// What marks a hidden name as ours, so that a sweep never takes a file of the user's.
constexpr std::string_view Mark = "zumel-";

// What marks the hidden name of an older folder set aside.
constexpr std::string_view AsideMark = "aside-";

// ".NAME.zumel-" (or ".NAME.zumel-aside-"): every hidden name for `name` begins so.
std::string hiddenPrefix(const std::string& name, std::string_view after = {})
{
    const std::size_t room = NAME_MAX - (2 + Mark.size() + AsideMark.size() + SuffixLength);
    return "." + name.substr(0, room) + "." + std::string(Mark) + std::string(after);
}

std::string withSuffix(std::string hidden)
{
    static std::mt19937 generator {std::random_device {}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof NameCharacters - 2);
    for (std::size_t i = 0; i < SuffixLength; ++i)
        hidden += NameCharacters[pick(generator)];
    return hidden;
}

// The prefix of a hidden name, ".NAME.zumel-", when `entry` is one; empty otherwise.
std::string leftoverPrefix(std::string_view entry)
{
    // ".", a name, ".", the mark and the suffix.
    const std::size_t marked = entry.size() - SuffixLength - Mark.size();
    if (entry.size() <= Mark.size() + SuffixLength + 2 || entry.front() != '.' || entry[marked - 1] != '.' ||
        entry.substr(marked, Mark.size()) != Mark ||
        entry.find_first_not_of(NameCharacters, entry.size() - SuffixLength) != std::string_view::npos)
        return {};
    return std::string(entry.substr(0, entry.size() - SuffixLength));
}

// Removes one leftover: a regular file or a folder of this user's that no run holds.
void removeLeftover(const std::string& path, bool evenLocked)
{
    FileHandle leftover(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat info {};
    if (!leftover.isOpen() || ::fstat(leftover.descriptor(), &info) != 0 || info.st_uid != ::geteuid() ||
        !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return;
    if (!evenLocked && ::flock(leftover.descriptor(), LOCK_EX | LOCK_NB) != 0)
        return;
    std::error_code ignored;
    if (S_ISDIR(info.st_mode))
        std::filesystem::remove_all(path, ignored); // never follows a link inside
    else
        ::unlink(path.c_str());
}

} // namespace

std::string hiddenName(const std::string& name) { return withSuffix(hiddenPrefix(name)); }

std::string asideName(const std::string& name) { return withSuffix(hiddenPrefix(name, AsideMark)); }

std::vector<std::string> asidesOf(const std::string& folder, const std::string& name)
{
    const std::string prefix = hiddenPrefix(name, AsideMark);
    std::vector<std::string> found;
    std::error_code unreadable;
    for (const auto& item : std::filesystem::directory_iterator(folder, unreadable)) {
        const std::string entry = item.path().filename().string();
        if (entry.size() == prefix.size() + SuffixLength && entry.starts_with(prefix))
            found.push_back(item.path().string());
    }
    return found;
}

bool hasHiddenBuild(const std::string& folder, const std::string& name)
{
    const std::string prefix = hiddenPrefix(name);
    std::error_code unreadable;
    for (const auto& item : std::filesystem::directory_iterator(folder, unreadable))
        if (leftoverPrefix(item.path().filename().string()) == prefix)
            return true;
    return false;
}

namespace {

// The leftovers in `folder` whose prefix `wanted` accepts.
std::vector<std::string> leftoversIn(const std::string& folder, const std::function<bool(const std::string&)>& wanted)
{
    std::vector<std::string> found;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return found;
    while (const dirent* entry = ::readdir(listing))
        if (const std::string prefix = leftoverPrefix(entry->d_name); !prefix.empty() && wanted(prefix))
            found.push_back(folder + "/" + entry->d_name);
    ::closedir(listing);
    return found;
}

} // namespace

void removeLeftovers(const std::string& folder, const std::vector<std::string>& names, bool evenLocked)
{
    std::set<std::string> prefixes;
    for (const std::string& name : names)
        prefixes.insert(hiddenPrefix(name));
    for (const std::string& path : leftoversIn(folder, [&](const std::string& prefix) { return prefixes.contains(prefix); }))
        removeLeftover(path, evenLocked);
}

void removeLeftovers(const std::string& folder)
{
    for (const std::string& path : leftoversIn(folder, [](const std::string&) { return true; }))
        removeLeftover(path, false);
}
