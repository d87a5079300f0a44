/*
 * Makes a patch's manifest from two loaded archives, lays it out as JSON, and reads it back from a
 * folder. The keys that manifestJson writes are those parseManifest asks for, so the two change
 * together. readManifest is the way in from disk: it tells a folder without a manifest, which
 * gives nothing, from one whose manifest is bad, which throws. The helpers below it throw bare
 * clauses ("it has no ..."), and readManifest puts the folder and path before them.
 */
#include "edit/Patch.h"

#include "archive/EntryNumbers.h"
#include "facts/Hashes.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

// The pointer leads into `entries`: adding an entry or destroying the manifest can leave it
// dangling.
const PatchEntry* PatchManifest::find(int index) const
{
    for (const PatchEntry& entry : entries)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

bool isZipName(const std::string& path)
{
    // Only the last part of the path is looked at, and nothing is looked up on disk, so a folder
    // named "voices.zip" passes too.
    const std::string name = std::filesystem::path(path).filename().string();
    // At least one character must stand before the type: ".zip" alone is no zip name. This also
    // keeps the substr below in range.
    if (name.size() < 5)
        return false;
    std::string type = name.substr(name.size() - 4);
    // Taken as unsigned char because std::tolower is undefined for negative values, which a plain
    // char may hold for bytes beyond ASCII.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type == ".zip";
}

std::string patchName(const PatchManifest& manifest, const std::string& path)
{
    if (!manifest.name.empty())
        return manifest.name;
    std::filesystem::path given(path);
    if (!given.has_filename())
        given = given.parent_path(); // "patch/"
    const std::string name = given.filename().string();
    return isZipName(name) ? name.substr(0, name.size() - 4) : name;
}

bool isPatchFileName(const std::string& name)
{
    const std::optional<NumberedFileName> numbered = parseNumberedFileName(name);
    // DRSEntryCount is one past the last entry number, hence the strict comparison: with entries 0
    // to 143, number 144 is no patch file.
    return name == ManifestFileName || (numbered && numbered->type == "wav" && numbered->number < DRSEntryCount);
}

PatchManifest makeManifest(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const std::vector<int>& differing,
                           std::string name, std::string description)
{
    // The fields are filled by position, and the first six are all strings: reordering them in
    // PatchManifest would still compile but mix up paths and hashes.
    PatchManifest manifest {std::move(name),    std::move(description),          oldArchive.path,
                            sha256Hex(oldArchive.archive), newArchive.path, sha256Hex(newArchive.archive), {}};
    // Entries keep the order of `differing`, which must name each index once: parseManifest
    // refuses a manifest that lists one twice.
    for (int index : differing)
        manifest.entries.push_back({index, entryFileName(index), sha256Hex(*oldArchive.archive.Sounds(index)),
                                    sha256Hex(*newArchive.archive.Sounds(index))});
    return manifest;
}

Json manifestJson(const PatchManifest& manifest)
{
    Json entries = Json::array();
    for (const PatchEntry& entry : manifest.entries)
        entries.push_back({{"index", entry.index},
                           {"file", entry.file},
                           {"old_sha256", entry.oldSha256},
                           {"new_sha256", entry.newSha256}});
    Json document = {{"schema", JsonSchema}, {"manifest", "patch"}};
    if (!manifest.name.empty())
        document["name"] = printableText(manifest.name);
    if (!manifest.description.empty())
        document["description"] = printableText(manifest.description);
    document["old"] = {{"path", printableText(manifest.oldPath)}, {"sha256", manifest.oldSha256}};
    document["new"] = {{"path", printableText(manifest.newPath)}, {"sha256", manifest.newSha256}};
    document["entries"] = entries;
    return document;
}

namespace {

// The manifest's shape is checked field by field, so that what is wrong is said in our words.
// `where` names the object in messages ("old", "entries[]"; empty for the document itself).
std::string nameIn(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

const Json& member(const Json& object, const std::string& where, const char* key)
{
    // Looked up before indexing, since operator[] on a const object must not be given a missing
    // key. The reference returned lives as long as the document.
    if (!object.is_object() || !object.contains(key))
        throw Exception("it has no \"" + nameIn(where, key) + "\"");
    return object[key];
}

std::string textMember(const Json& object, const std::string& where, const char* key)
{
    const Json& value = member(object, where, key);
    // Checked first because get would throw the JSON library's own error, which readManifest does
    // not catch.
    if (!value.is_string())
        throw Exception("\"" + nameIn(where, key) + "\" is not text");
    return value.get<std::string>();
}

// A member that may be left out: empty then.
std::string optionalText(const Json& document, const char* key)
{
    // Only a missing key counts as left out: "name": null is refused as not text.
    return document.is_object() && document.contains(key) ? textMember(document, "", key) : std::string();
}

// An entry number: a whole JSON number from 0 to 143; not text, a fraction or anything larger.
int indexMember(const Json& entry)
{
    const Json& value = member(entry, "entries[]", "index");
    // The parser stores -1 as signed and 3.0 as floating, so both fail the first test. The range
    // is compared in 64 bits before the cast to int: 4294967296 is refused instead of wrapping to
    // 0.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() >= std::uint64_t(DRSEntryCount))
        throw Exception("the entry number " + value.dump() + " is not a whole number from " + entryRange());
    return static_cast<int>(value.get<std::uint64_t>());
}

// The value of `key` must be `wanted`.
void expectMember(const Json& document, const char* key, const Json& wanted)
{
    const Json& value = member(document, "", key);
    if (value != wanted)
        throw Exception("its \"" + std::string(key) + "\" is " + value.dump() + ", not " + wanted.dump());
}

PatchManifest parseManifest(const Json& document)
{
    // The kind of document comes first, so that some other JSON is refused for what it is and not
    // for a field it lacks. Keys not asked for here are passed over.
    expectMember(document, "schema", JsonSchema);
    expectMember(document, "manifest", "patch");
    const Json& old = member(document, "", "old");
    const Json& now = member(document, "", "new");
    PatchManifest manifest {optionalText(document, "name"),     optionalText(document, "description"),
                            textMember(old, "old", "path"),      textMember(old, "old", "sha256"),
                            textMember(now, "new", "path"),      textMember(now, "new", "sha256"), {}};
    const Json& entries = member(document, "", "entries");
    if (!entries.is_array())
        throw Exception("\"entries\" is not a list");
    for (const Json& entry : entries) {
        const int index = indexMember(entry);
        // find stops at the first match, so a second entry with the same index would never be
        // used. With the range check, this also bounds the list to DRSEntryCount entries.
        if (manifest.find(index))
            throw Exception(entryLabel(index) + " is listed twice");
        manifest.entries.push_back({index, textMember(entry, "entries[]", "file"),
                                    textMember(entry, "entries[]", "old_sha256"),
                                    textMember(entry, "entries[]", "new_sha256")});
    }
    return manifest;
}

} // namespace

std::optional<PatchManifest> readManifest(const std::string& folder)
{
    const std::string path = (std::filesystem::path(folder) / ManifestFileName).string();
    std::error_code unseen;
    // symlink_status does not follow links: a manifest.json that is a broken link still counts as
    // present and fails at the read below, instead of passing for a folder without a manifest.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, unseen)))
        return std::nullopt;
    const std::string refused = "cannot import " + folder + ": " + path + " ";
    FileImage file = readWholeFile(path, FileAccess::Read, LargestManifest);
    if (file.failure != ReadFailure::None)
        throw Exception(refused + "cannot be read: " + file.reason);
    // The final false turns parse exceptions off: malformed text gives a discarded value, tested
    // next. The end pointer bounds the text, so the bytes need no terminating zero.
    const Json document = Json::parse(file.bytes.get(), file.bytes.get() + file.size, nullptr, false);
    if (document.is_discarded())
        throw Exception(refused + "is not a patch manifest: it is not JSON");
    try {
        return parseManifest(document);
    } catch (const Exception& failure) {
        // Completes the helper's clause, as in "... is not a patch manifest: it has no
        // "old.path"".
        throw Exception(refused + "is not a patch manifest: " + failure.what());
    }
}
