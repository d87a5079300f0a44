#pragma once

// What replace and import do: take a file in place of each planned entry under one policy (what
// is refused, what is a warning), save in place or to another file, and say what was done in one
// record per entry that the dry run and the real run give alike. A dry run runs every check the
// save makes and stops where it would write.

#include "edit/Converting.h"
#include "edit/LoudnessTargets.h"
#include "edit/Notices.h"
#include "edit/Patch.h"
#include "edit/Saving.h"
#include "facts/JsonValue.h"

#include <optional>
#include <string>
#include <vector>

struct ReplaceOptions : SaveOptions {
    bool strict = false;        // refuse what would otherwise be a warning
    bool convert = false;       // convert each file to its entry's format, or to `format`
    bool asIs = false;          // take a file that is not a plain PCM WAV as it is
    bool matchLoudness = false; // convert to the loudness of `loudnessTarget`
    bool force = false;         // apply a patch to an archive that holds none of the entries it was made against
    // The patch's files and the archive's entries are known to hold the manifest's bytes, new and
    // old (a stack of mods keeps them so): neither is hashed again, nor the archive saved.
    bool known = false;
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
    std::string source = {}; // the folder or zip file an import's plan was read from
};

// How a file was taken in place of its entry.
enum class Taken { AsWAV, AsIs, Converted, FromPatch };
// "wav", "as-is", "converted", "patch".
const char* takenName(Taken how);

// What was done, or would be, to one entry.
struct Record {
    int index = 0;
    std::string file;
    Taken how = Taken::AsWAV;
    std::string before; // format and size, in words
    std::string after;
    Json oldEntry = {}; // where the options ask for facts: the entry as it was, and as it is
    Json newEntry = {};
};

// What a run did, or would do: the result both runs give.
struct Replaced {
    const ReplacementPlan* plan;
    const ReplaceOptions* options;
    ArchiveSave saving;
    std::vector<Record> records = {};
    std::vector<int> alreadyApplied = {}; // entries that held the patch's bytes already
    std::string savedSha256 = {};         // with a patch: of the archive as saved

    // A patch applied before: every entry it names holds its bytes, so nothing is written.
    bool nothingToDo() const { return records.empty() && !alreadyApplied.empty(); }
    bool written() const { return !options->dryRun && !nothingToDo(); }
    // The archive saved is the one the patch was made from, byte for byte.
    bool isPatchedArchive() const { return plan->patch && savedSha256 == plan->patch->newSha256; }
};

// Replaces the planned entries, rebuilds the directory and saves. With a patch's manifest, a file
// that still has the manifest's hash is taken byte for byte, whatever it holds, and an entry that
// holds it already is left as it is: a patch applied twice writes nothing. Every problem of every
// file is named before the run is refused; a refusal anywhere writes nothing. `listener` hears
// each warning and how far the files have come.
Replaced replaceEntries(const ReplacementPlan& plan, const ReplaceOptions& options, const Listener& listener);
