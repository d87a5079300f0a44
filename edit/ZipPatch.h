#pragma once

// A patch as one zip file, which players pass around as a download or an attachment: what a patch
// folder holds (manifest.json and NNN.wav), nothing else. Reading one is reading untrusted input:
// only the patch's own names, once each, no links, sizes that add up, and no more than an
// archive can hold decompressed; anything else is refused naming the file and why, before
// anything is written.

#include "edit/Patch.h"
#include "edit/Replacing.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The zip file of `files`, in memory; raises Exception where libzip cannot make it.
std::vector<std::uint8_t> zipOf(const std::vector<NamedContents>& files);

// A zip patch taken apart into a private folder of its own, which goes with the object: the plan
// of its import, and the import itself, whose words name its files "voices.zip:017.wav", never the
// folder they were taken into.
class ZipPatch {
public:
    // Refuses a zip that is no patch, or none at all, raising Exception: "cannot import
    // voices.zip: WHY".
    ZipPatch(const std::string& zip, bool convert);

    const ReplacementPlan& plan() const { return planned; }
    // replaceEntries of the plan, its notices, failures and records in the zip's names.
    Replaced replace(const ReplaceOptions& options, const Listener& listener) const;

private:
    // `text` with every path into the private folder given as the zip names it.
    std::string shown(const std::string& text) const;

    struct PrivateFolder {
        std::filesystem::path path;
        ~PrivateFolder();
    };
    std::string zip;
    PrivateFolder folder;
    ReplacementPlan planned;
};
