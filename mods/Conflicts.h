#pragma once

// Which patch of a stack puts its sound into each entry, and where patches conflict. Conflicts are
// judged by the sound: two patches that put the same bytes, or the same decoded sound in other
// bytes (another chunk, another header layout), into one entry agree. Where they put different
// sounds, the patch the player chose for the entry wins, else the last of them in the stack's
// order: one order and per-entry choices, so that the same stack always builds the same archive.

#include "archive/DRS.h"
#include "mods/KeptPatch.h"
#include "mods/StackState.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// An entry that two or more patches put different sounds into.
struct Conflict {
    int index;
    std::vector<std::size_t> patches; // every patch that puts a sound into it, bottom first
    std::size_t winner;
    bool chosen; // the player chose the winner; else the order decided
};

struct StackPlan {
    // For each entry, the patch whose sound it holds; nothing where it keeps the base's.
    std::array<std::optional<std::size_t>, std::size_t(DRSEntryCount)> winners;
    std::vector<Conflict> conflicts; // in entry order
};

// True when the two entries of patches hold one sound: the same bytes, or the same rate, channels
// and decoded samples.
bool sameSound(const PatchSound& one, const PatchSound& other);

StackPlan planStack(const std::vector<KeptPatch>& patches, const std::vector<Choice>& choices);
