#pragma once

// What fix does: repair the entries that check --audio flags for what a gain, a DC removal or a
// trim mends (or the entries named), each towards its loudness target, leave every other entry
// byte for byte, and save as every command that edits an archive saves, all or nothing. What is
// done to each entry is one record, which the dry run and the real run print alike.

#include "cli/LoudnessTargets.h"
#include "cli/Outcome.h"
#include "cli/Saving.h"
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

Outcome fixArchive(const FixOptions& options);
