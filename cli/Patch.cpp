/*
 * Makes a patch's manifest from two loaded archives, turns it into JSON, and reads one back from a
 * patch's folder. It names both archives by path and hash and lists, for each entry that differs,
 * its file and the hashes of the old and new sound. manifestJson and readManifest are two ends of
 * one format, so a key changed in one must change in the other.
 */
#include "cli/Patch.h"

#include "archive/EntryNumbers.h"
#include "cli/ArchiveReport.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/PrintableText.h"

#include <filesystem>

namespace {

// A manifest is a few hundred bytes a changed entry; anything far larger is no manifest.
constexpr std::int64_t LargestManifest = 16 * 1024 * 1024;

std::string archiveHash(const TDRSObject& archive)
{
    return sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize()));
}

} // namespace

// Gives null when the patch has no such entry. The pointer leads into entries, so adding to that
// vector can leave it dangling.
const PatchEntry* PatchManifest::find(int index) const
{
    for (const PatchEntry& entry : entries)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

PatchManifest makeManifest(const std::string& oldPath, const TDRSObject& oldArchive, const std::string& newPath,
                           const TDRSObject& newArchive, const std::vector<int>& differing)
{
    PatchManifest manifest {oldPath, archiveHash(oldArchive), newPath, archiveHash(newArchive), {}};
    for (int index : differing)
        manifest.entries.push_back({index, entryFileName(index), sha256Hex(*oldArchive.Sounds(index)),
                                    sha256Hex(*newArchive.Sounds(index))});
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
    return {
        {"schema", JsonSchema},
        {"manifest", "patch"},
        {"old", {{"path", printableText(manifest.oldPath)}, {"sha256", manifest.oldSha256}}},
        {"new", {{"path", printableText(manifest.newPath)}, {"sha256", manifest.newSha256}}},
        {"entries", entries},
    };
}

std::optional<PatchManifest> readManifest(const std::string& folder)
{
    const std::string path = (std::filesystem::path(folder) / ManifestFileName).string();
    std::error_code unseen;
    // symlink_status does not follow a link, so a broken link counts as a manifest that is there
    // and fails below as unreadable. Otherwise it would pass for a folder without a manifest.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, unseen)))
        return std::nullopt;
    const std::string refused = "cannot import " + folder + ": " + path + " ";
    FileImage file = readWholeFile(path, FileAccess::Read, LargestManifest);
    if (file.failure != ReadFailure::None)
        throw Exception(refused + "cannot be read: " + file.reason);
    // Problems inside are thrown as bare reasons; the handlers put the folder and path in front.
    try {
        const Json document = Json::parse(file.bytes.get(), file.bytes.get() + file.size);
        if (document.at("schema").get<int>() != JsonSchema || document.at("manifest") != "patch")
            throw Exception("it is not a patch manifest of schema " + std::to_string(JsonSchema));
        PatchManifest manifest {document.at("old").at("path"), document.at("old").at("sha256"),
                                document.at("new").at("path"), document.at("new").at("sha256"), {}};
        for (const Json& entry : document.at("entries")) {
            const int index = entry.at("index");
            // find looks through the entries read so far, which makes it the test for repeats:
            // with indexes 3, 17, 3 the third is refused.
            if (index < 0 || index >= DRSEntryCount || manifest.find(index))
                throw Exception("entry " + std::to_string(index) + " is outside " + entryRange() + " or listed twice");
            manifest.entries.push_back({index, entry.at("file"), entry.at("old_sha256"), entry.at("new_sha256")});
        }
        return manifest;
    } catch (const nlohmann::json::exception& failure) {
        // The library's exceptions, raised for bad syntax, a missing key or a wrong type, do not
        // derive from Exception and need a handler of their own.
        throw Exception(refused + "is not a patch manifest: " + failure.what());
    } catch (const Exception& failure) {
        throw Exception(refused + "is not a patch manifest: " + failure.what());
    }
}
