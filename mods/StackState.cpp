/*
 * Carries a stack's state to and from the document of stack.json, and stamps an open file so that
 * it can be recognised later. Writing goes from stackJson through stateJson; reading goes from
 * parseStack through parseState and small helpers that throw Exception at the first value they
 * refuse. The keys are spelled out on both sides, so a change to one side needs the same change to
 * the other.
 */
#include "mods/StackState.h"

#include "archive/DRS.h"
#include "archive/EntryNumbers.h"
#include "facts/Json.h"
#include "platform/Exception.h"

#include <algorithm>

#include <sys/stat.h>

FileStamp stampOf(int descriptor)
{
    struct stat held {};
    if (::fstat(descriptor, &held) != 0)
        return {};
    // Each time becomes one count of nanoseconds: 2 s and 5 ns give 2000000005. Seconds are
    // widened to 64 bits before the multiplication, which a narrower type could not hold.
    return {held.st_dev,
            held.st_ino,
            held.st_size,
            std::int64_t(held.st_mtim.tv_sec) * 1000000000 + held.st_mtim.tv_nsec,
            std::int64_t(held.st_ctim.tv_sec) * 1000000000 + held.st_ctim.tv_nsec};
}

// Null when no patch has the name. The pointer leads into `patches`, so adding or removing patches
// can leave it dangling.
const StackedPatch* StackState::find(const std::string& name) const
{
    const auto found = std::find_if(patches.begin(), patches.end(), [&](const StackedPatch& p) { return p.name == name; });
    return found == patches.end() ? nullptr : &*found;
}

// Null when nobody decided the entry; were an entry listed twice, the first choice would count.
// The pointer lasts only as long as `choices` is unchanged.
const Choice* StackState::choiceFor(int index) const
{
    const auto found = std::find_if(choices.begin(), choices.end(), [&](const Choice& c) { return c.index == index; });
    return found == choices.end() ? nullptr : &*found;
}

namespace {

Json hashesJson(const ArchiveHashes& hashes) { return {{"sha256", hashes.sha256}, {"entries", hashes.entries}}; }
Json builtJson(const BuiltHashes& hashes) { return {{"header_sha256", hashes.header}, {"entries", hashes.entries}}; }

Json stateJson(const StackState& state)
{
    Json patches = Json::array();
    for (const StackedPatch& patch : state.patches)
        patches.push_back({{"name", patch.name}, {"folder", patch.folder}});
    Json choices = Json::array();
    for (const Choice& choice : state.choices)
        choices.push_back({{"index", choice.index}, {"patch", choice.patch}});
    return {{"base", {{"file", state.baseFile}, {"hashes", hashesJson(state.base)}}},
            {"patches", patches},
            {"choices", choices},
            {"game", builtJson(state.game)}};
}

// The reference leads into `object`, which must outlive it. The key is looked for before indexing,
// since a const object cannot gain a missing one.
const Json& member(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        throw Exception(std::string("it has no \"") + key + "\"");
    return object[key];
}

std::string text(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_string())
        throw Exception(std::string("\"") + key + "\" is not text");
    return value.get<std::string>();
}

// A SHA-256 in hexadecimal: it names files of the stack's folder, so nothing else will do.
std::string sha256Text(const Json& value)
{
    // A value that is not text becomes an empty string, so the length test below refuses it with
    // the same message.
    const std::string hex = value.is_string() ? value.get<std::string>() : std::string();
    if (hex.size() != 64 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        throw Exception("a hash " + value.dump() + " is not a SHA-256");
    return hex;
}

std::vector<std::string> entryHashes(const Json& object)
{
    const Json& entries = member(object, "entries");
    // The count must match exactly: with 144 entries, lists of 143 and 145 are both refused.
    if (!entries.is_array() || entries.size() != std::size_t(DRSEntryCount))
        throw Exception("an archive's \"entries\" are not " + std::to_string(DRSEntryCount) + " hashes");
    std::vector<std::string> hashes;
    for (const Json& entry : entries)
        hashes.push_back(sha256Text(entry));
    return hashes;
}

ArchiveHashes parseHashes(const Json& object) { return {sha256Text(member(object, "sha256")), entryHashes(object)}; }

// The header's hash is empty for an archive not yet built.
BuiltHashes parseBuilt(const Json& object)
{
    // Only an empty text skips the hash check; a missing header, a null or a shortened hash still
    // throws.
    const Json& header = member(object, "header_sha256");
    return {header == "" ? std::string() : sha256Text(header), entryHashes(object)};
}

// A name of the stack's folder's own making: letters, digits, '-' and '.', never "..".
std::string ownName(const Json& object, const char* key)
{
    const std::string name = text(object, key);
    // "base-1.drs" passes, while "a/b" fails on its slash and "a..b" on its two dots.
    const bool plain = !name.empty() && name.find("..") == std::string::npos &&
                       std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; });
    if (!plain)
        throw Exception("\"" + std::string(key) + "\" names no file of the stack's own");
    return name;
}

StackState parseState(const Json& document)
{
    const Json& base = member(document, "base");
    // The two empty lists are patches and choices, filled below in document order, which keeps the
    // patches bottom first.
    StackState state {ownName(base, "file"), parseHashes(member(base, "hashes")), {}, {}, parseBuilt(member(document, "game"))};
    for (const Json& patch : member(document, "patches"))
        state.patches.push_back({text(patch, "name"), ownName(patch, "folder")});
    for (const Json& choice : member(document, "choices")) {
        const Json& index = member(choice, "index");
        // Negative numbers and fractions fail the first test. The range is compared in 64 bits,
        // before the cast to int, so a huge number cannot wrap into a valid entry: of 144 entries,
        // 143 passes and 144 does not.
        if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= std::uint64_t(DRSEntryCount))
            throw Exception("a choice's entry " + index.dump() + " is not one from " + entryRange());
        state.choices.push_back({static_cast<int>(index.get<std::uint64_t>()), text(choice, "patch")});
    }
    return state;
}

} // namespace

Json stackJson(const StackFile& file)
{
    Json document = {{"schema", JsonSchema}, {"stack", "mods"}, {"state", stateJson(file.state)}};
    // An absent key, not a null, stands for no earlier state: parseStack would try to parse a null
    // and throw.
    if (file.previous)
        document["previous"] = stateJson(*file.previous);
    if (file.game)
        document["game_file"] = {{"device", file.game->device},
                                 {"inode", file.game->inode},
                                 {"size", file.game->size},
                                 {"modified_ns", file.game->modifiedNs},
                                 {"changed_ns", file.game->changedNs}};
    return document;
}

StackFile parseStack(const Json& document)
{
    // This also refuses a document that is no object, so the `contains` calls below have one to
    // look in.
    if (member(document, "stack") != "mods" || member(document, "schema") != JsonSchema)
        throw Exception("it is not a stack of mods of this version");
    StackFile file {parseState(member(document, "state")), std::nullopt};
    if (document.contains("previous"))
        file.previous = parseState(document["previous"]);
    // A stamp that cannot be read is no stamp: the game archive is then read to be known.
    const Json& stamp = document.contains("game_file") ? document["game_file"] : Json();
    // Called only once `stamp` is known to be an object. All five numbers must be there, or `game`
    // stays empty and nothing is thrown, unlike a bad "previous", which refuses the whole
    // document.
    auto number = [&](const char* key) { return stamp.contains(key) && stamp[key].is_number_integer(); };
    if (stamp.is_object() && number("device") && number("inode") && number("size") && number("modified_ns") &&
        number("changed_ns"))
        file.game = FileStamp {stamp["device"].get<std::uint64_t>(), stamp["inode"].get<std::uint64_t>(),
                               stamp["size"].get<std::int64_t>(), stamp["modified_ns"].get<std::int64_t>(),
                               stamp["changed_ns"].get<std::int64_t>()};
    return file;
}
