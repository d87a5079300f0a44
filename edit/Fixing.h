#pragma once

// What fix does: repair the entries that check --audio flags for what a gain, a DC removal or a
// trim mends (or the entries named), each towards its loudness target, leave every other entry
// byte for byte, and save as every edit of an archive saves, all or nothing. What is done to each
// entry is one record, which the dry run and the real run give alike.

#include "convert/Repair.h"
#include "edit/LoudnessTargets.h"
#include "edit/Notices.h"
#include "edit/Saving.h"
#include "facts/JsonValue.h"
#include "judge/AudioFlags.h"

#include <optional>
#include <string>
#include <vector>

struct FixOptions : SaveOptions {
    std::vector<int> chosen; // the entries to repair; none: those check --audio flags
    // The repairs asked for.
    bool loudness = false;
    bool dc = false;
    bool trim = false;
    std::string against;                  // the base: the entries that differ from it are judged, each against the entry it replaces
    std::optional<LoudnessTarget> target; // none: the archive's median, or with a base the entry replaced
    double ceiling = -1.0;                // dBTP
    JudgingRules rules;
};

// One entry that fix repairs, or would.
struct Fix {
    int index = 0;
    JudgedAgainst against = {}; // what the judge holds it against, before and after
    RepairRequest request = {};
    std::string target = {}; // what its loudness is brought to, in words
    RepairPlan plan = {};
    Json oldEntry = {}; // where the options ask for facts: the entry as it was, and as it is
    Json newEntry = {};
    std::vector<AudioFlag> remaining = {}; // the flags the judge still gives it once repaired
};

// An entry left as it was, and why.
struct Left {
    int index;
    std::string reason;
};

// What a run did, or would do.
struct Fixed {
    const FixOptions* options;
    ArchiveSave saving;
    std::vector<Fix> fixes = {}; // those that change their entry
    std::vector<Left> left = {};
    std::vector<AudioFlag> allowed = {}; // flags the team allows, which were not repaired
    // Saved: the repairs, or to another file a copy of the archive when there is nothing to repair.
    bool saves() const { return !fixes.empty() || !saving.inPlace(); }
    bool written() const { return !options->dryRun && saves(); }
};

// Repairs and saves; `listener` hears each warning (an entry left, a raise kept short or loud
// enough to bring up noise, a flag that stays) and how far the measuring and repairing have come.
Fixed fixArchive(const FixOptions& options, const Listener& listener);
