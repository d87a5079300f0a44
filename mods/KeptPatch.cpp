/*
 * Reads a patch from a folder or zip, refuses it unless its files and its manifest match one to
 * one, and writes it into a stack's folder in a settled form. A patch coming in is hashed in full
 * at once; one the stack already keeps is listed from its manifest alone, and its files are hashed
 * when they are first read. Both kinds give out their bytes through one checked read, which skips
 * the hashing where a file's stamp shows it unchanged since an earlier check.
 */
#include "mods/KeptPatch.h"

#include "archive/EntryNumbers.h"
#include "edit/Importing.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "platform/AtomicFolder.h"
#include "platform/Files.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw Exception("cannot add " + path + ": " + why, why, path);
}

// The plan of the patch at `path`, with the zip it was taken out of where it is one.
ReplacementPlan planOf(const std::string& path, std::shared_ptr<const ZipPatch>& zip)
{
    // The error code keeps the file system checks from throwing: a path that cannot be examined
    // counts as no regular file and goes on to the folder import, as a missing path does.
    std::error_code unseen;
    if (isZipName(path) && fs::is_regular_file(path, unseen)) {
        zip = std::make_shared<const ZipPatch>(path, false);
        return zip->plan();
    }
    if (fs::exists(path, unseen) && !fs::is_directory(path, unseen))
        refuse(path, "it is neither a patch folder nor a patch's zip file");
    return importPlan(path, false);
}

} // namespace

KeptPatch KeptPatch::read(const std::string& path)
{
    KeptPatch read;
    // The zip is held by the patch itself, not by this call, because the plan's file paths are
    // still read after this returns, by keepAs for one.
    const ReplacementPlan plan = planOf(path, read.zip);
    if (!plan.patch)
        refuse(path, std::string("it is no patch: it has no ") + ManifestFileName + " (import takes a folder of NNN.wav files)");
    if (!plan.refused.empty())
        refuse(path, plan.refused.front().text);
    read.patch = *plan.patch;
    read.patchName = ::patchName(read.patch, path);
    // Files are checked against the manifest here and the manifest against the files below. Both
    // ways are needed: the first finds a stray file, the second a named entry that has none.
    for (const Replacement& file : plan.files) {
        const std::string shown = read.zip ? path + ":" + entryFileName(file.index) : file.file;
        const PatchEntry* entry = read.patch.find(file.index);
        if (!entry)
            refuse(path, shown + " is no part of the patch: its manifest does not name it");
        read.entries.push_back({file.index, file.file, shown, entry->newSha256, std::nullopt});
    }
    for (const PatchEntry& entry : read.patch.entries)
        if (!read.find(entry.index))
            refuse(path, "the patch's " + entryFileName(entry.index) + " is missing");
    if (read.entries.empty())
        refuse(path, "the patch changes no entry");
    for (PatchSound& sound : read.entries) {
        const FileImage image = readCheckedSound(sound); // each is the file its manifest names
        // The stamp is taken from the open descriptor that was just read, not from the path, so it
        // belongs to the very file whose bytes were hashed.
        sound.checked = stampOf(image.file.descriptor());
    }
    return read;
}

KeptPatch KeptPatch::kept(const std::string& folder, const std::string& name)
{
    const std::optional<PatchManifest> manifest = readManifest(folder);
    if (!manifest)
        throw Exception("the stack's " + folder + " has lost its manifest", {}, folder);
    KeptPatch kept;
    kept.patch = *manifest;
    kept.patchName = name;
    for (const PatchEntry& entry : kept.patch.entries) {
        const std::string file = (fs::path(folder) / entryFileName(entry.index)).string();
        // With no stamp, the first read of this file hashes it, so damage inside the stack's
        // folder shows up when the sound is used rather than here.
        kept.entries.push_back({entry.index, file, file, entry.newSha256, std::nullopt});
    }
    // A manifest may list its entries in any order, while sounds() promises entry order.
    std::sort(kept.entries.begin(), kept.entries.end(), [](const PatchSound& a, const PatchSound& b) { return a.index < b.index; });
    return kept;
}

// The pointer leads into this patch's own list and is good only as long as that list is; null
// means the patch leaves the entry alone.
const PatchSound* KeptPatch::find(int index) const
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const PatchSound& s) { return s.index == index; });
    return found == entries.end() ? nullptr : &*found;
}

namespace {

// The manifest as the stack keeps it: under the patch's name, each entry's file NNN.wav.
std::string keptManifest(const KeptPatch& patch)
{
    // Works on a copy with the name and file names settled, so that the folder's name and the
    // manifest written into it come from the same text.
    PatchManifest manifest = patch.manifest();
    manifest.name = patch.name();
    for (PatchEntry& entry : manifest.entries)
        entry.file = entryFileName(entry.index);
    return manifestJson(manifest).dump(2) + "\n";
}

} // namespace

std::string KeptPatch::folderName() const
{
    const std::string manifest = keptManifest(*this);
    // Sixteen hex digits are 64 bits of the hash. The name is part of the hashed text, so the same
    // sounds added under another name get another folder. ModStack's sweep knows these folders by
    // the prefix.
    return "patch-" + sha256Hex(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()).substr(0, 16);
}

void KeptPatch::keepAs(const std::string& folder) const
{
    AtomicFolderWriter writer(AtomicFolderWriter::Existing::Replace);
    const std::string manifest = keptManifest(*this);
    bool written = writer.begin(folder) && writer.add(ManifestFileName, manifest.data(), manifest.size());
    for (std::size_t i = 0; written && i < entries.size(); ++i) {
        // Checked again while being copied: a source file changed since it was read throws here,
        // before the commit.
        const FileImage image = readCheckedSound(entries[i]);
        written = writer.add(entryFileName(entries[i].index), image.bytes.get(), std::size_t(image.size));
    }
    if (!written || !writer.commit())
        throw Exception("cannot write " + folder + ": " + writer.reason(), writer.reason(), folder);
}

FileImage readCheckedSound(const PatchSound& sound)
{
    FileImage image = readWholeFile(sound.file, FileAccess::Read, std::numeric_limits<std::int32_t>::max(), FileLoading::Map);
    if (image.failure != ReadFailure::None)
        throw Exception("cannot read " + sound.shown + ": " + image.reason, image.reason, sound.shown);
    // The stamp is compared on the descriptor the image was read through, so a file swapped in
    // under the same path does not pass for the checked one.
    if (sound.checked && *sound.checked == stampOf(image.file.descriptor()))
        return image;
    if (sha256Hex(image.bytes.get(), static_cast<std::size_t>(image.size)) != sound.sha256)
        throw Exception(sound.shown + " is not the file the patch's manifest names: the patch is not what it says it is", {},
                        sound.shown);
    return image;
}

std::vector<std::uint8_t> readSound(const PatchSound& sound)
{
    const FileImage image = readCheckedSound(sound);
    // Copied out, because the mapping belongs to `image`, which ends with this function.
    return {image.bytes.get(), image.bytes.get() + image.size};
}
