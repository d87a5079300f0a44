#pragma once

// What replace and import do: take a file in place of each planned entry under one policy (what
// is refused, what is a warning), save in place or to another file, and say what was done in one
// record per entry that the dry run and the real run print alike. A dry run runs every check the
// save makes and stops where it would write.

#include "cli/ConversionOptions.h"
#include "cli/LoudnessTargets.h"
#include "cli/Outcome.h"
#include "cli/Patch.h"
#include "cli/Saving.h"

#include <optional>
#include <string>
#include <vector>

struct ReplaceOptions : SaveOptions {
    bool strict = false;        // refuse what would otherwise be a warning
    bool convert = false;       // convert each file to its entry's format, or to `format`
    bool asIs = false;          // take a file that is not a plain PCM WAV as it is
    bool matchLoudness = false; // convert to the loudness of `loudnessTarget`
    LoudnessTarget loudnessTarget;
    FormatOptions format;
};

// One file for one entry.
struct Replacement {
    int index;
    std::string file;
};

// A file of an import folder that stands for no entry, and why.
struct Ignored {
    std::string file;
    std::string reason;
};

// The plan of replace or import: the files to take, a patch's manifest where the folder has one,
// the files an import leaves alone, and the problems the plan already found (a file that names an
// entry but cannot be taken as it is).
struct ReplacementPlan {
    std::string command; // "replace" or "import"
    std::vector<Replacement> files;
    std::optional<PatchManifest> patch;
    std::vector<Ignored> ignored;
    std::vector<Notice> refused;
};

// Replaces the planned entries, rebuilds the directory and saves. With a patch's manifest, a file
// that still has the manifest's hash is taken byte for byte, whatever it holds, and an entry that
// holds it already is left as it is: a patch applied twice writes nothing. Every problem of every
// file is named before the run is refused; a refusal anywhere writes nothing.
Outcome replaceEntries(const ReplacementPlan& plan, const ReplaceOptions& options);
