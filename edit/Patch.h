#pragma once

// A patch folder: the entries of a new archive that differ from an old one, as the NNN.wav files
// that diff --extract writes, with a manifest that names the archive the patch was made against
// and the SHA-256 of each entry before and after. import takes every file that still has its
// manifest's hash byte for byte, whatever it holds, so that a patch always applies.

#include "archive/LoadedArchive.h"
#include "facts/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The manifest's name in the folder.
inline constexpr const char* ManifestFileName = "manifest.json";
// A manifest is a few hundred bytes a changed entry; anything far larger is no manifest.
inline constexpr std::int64_t LargestManifest = 16 * 1024 * 1024;

struct PatchEntry {
    int index;
    std::string file; // its name in the folder, NNN.wav
    std::string oldSha256;
    std::string newSha256;
};

struct PatchManifest {
    std::string name;        // what its makers call it; empty where they gave none
    std::string description; // what it does, in their words; may be empty
    std::string oldPath;
    std::string oldSha256;
    std::string newPath;
    std::string newSha256;
    std::vector<PatchEntry> entries;
    // The entry of that index, or nothing when the patch leaves it alone.
    const PatchEntry* find(int index) const;
};

// A patch's name: its manifest's, or else the name of the folder or zip file it was read from,
// without .zip ("voices.zip" is "voices").
std::string patchName(const PatchManifest& manifest, const std::string& path);

// True for a path that names a zip patch: FILE.zip, any case.
bool isZipName(const std::string& path);

// True for the name of a file that a patch folder holds: NNN.wav or the manifest.
bool isPatchFileName(const std::string& name);

PatchManifest makeManifest(const LoadedArchive& oldArchive, const LoadedArchive& newArchive, const std::vector<int>& differing,
                           std::string name = {}, std::string description = {});
// {"schema", "manifest": "patch", ["name", "description",] "old": {path, sha256}, "new": {path,
// sha256}, "entries": [{index, file, old_sha256, new_sha256}]}; name and description only where given.
Json manifestJson(const PatchManifest& manifest);
// The manifest of `folder`, or nothing when it has none; one that cannot be read as a manifest is
// refused, naming it and why.
std::optional<PatchManifest> readManifest(const std::string& folder);
