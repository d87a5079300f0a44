#pragma once

// A patch as a stack of mods takes it: whole, every entry its manifest names in the bytes the
// manifest names, and nothing else, so that what the stack builds is what its makers made. It is
// read from a patch folder or zip file once, kept in the stack's folder under a name of its
// content, and read from there by every later command.

#include "edit/Patch.h"
#include "edit/ZipPatch.h"
#include "mods/StackState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One entry of a patch: the file that holds its bytes, and their SHA-256 (the manifest's).
struct PatchSound {
    int index;
    std::string file;  // the path it is read from
    std::string shown; // how messages name it: "voices/017.wav", "voices.zip:017.wav"
    std::string sha256;
    std::optional<FileStamp> checked; // the file as it was when its bytes were found to be these
};

class KeptPatch {
public:
    // Reads the patch at `path` (a folder, or FILE.zip): one that is no patch, or not whole, is
    // refused naming the file and why.
    static KeptPatch read(const std::string& path);
    // Reads a patch the stack keeps in `folder`, under the name it was added by.
    static KeptPatch kept(const std::string& folder, const std::string& name);

    const std::string& name() const { return patchName; }
    const PatchManifest& manifest() const { return patch; }
    const std::vector<PatchSound>& sounds() const { return entries; } // in entry order
    const PatchSound* find(int index) const;
    // The folder it is kept under in a stack's folder: "patch-" and the start of its manifest's
    // SHA-256, which holds every entry's.
    std::string folderName() const;
    // Writes it whole as the folder `folder`: its manifest, under its name, and its NNN.wav.
    void keepAs(const std::string& folder) const;

private:
    std::string patchName;
    PatchManifest patch;
    std::vector<PatchSound> entries;
    std::shared_ptr<const ZipPatch> zip; // where a zip's files were taken out to, while they are read
};

// The bytes of a patch's entry, read whole and checked against its SHA-256.
std::vector<std::uint8_t> readSound(const PatchSound& sound);
// Its file, read whole (mapped) and checked against its SHA-256 unless it is the very file found
// to hold them already (`sound.checked`, unchanged since).
FileImage readCheckedSound(const PatchSound& sound);
