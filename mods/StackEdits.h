#pragma once

// What mods commands do to a stack: add patches, take one off, order them, choose an entry's
// winner, check the game archive against its stack, and put the stack on a new base after a game
// update. Each changes the stack and its game archive together, all or nothing (see ModStack),
// and refuses bad input, naming it and why, before anything is written.

#include "mods/Conflicts.h"
#include "mods/ModStack.h"

#include <optional>
#include <string>
#include <vector>

// What decides the conflicts of a patch added to a stack: nothing (they refuse the add), the new
// patch (--over) or the stack (--under).
enum class Deciding { Nobody, NewPatch, Stack };

// A conflict an add decided: the patch that wins the entry, and the one that loses it.
struct Decided {
    int index;
    std::string winner;
    std::string loser;
};

struct Added {
    std::vector<std::string> names;
    std::vector<Decided> decided;
};

// One side of a conflict in words: "voices: 1.20 s, -18.3 LUFS".
std::string sideText(const KeptPatch& patch, int index);

// Adds each patch (a folder or zip file) on top, in turn. A patch whose sound for an entry is not
// the one the stack puts there is refused unless `deciding` says who wins; one made against
// another game (none of its entries is the base's) unless `force`.
Added addPatches(ModStack& stack, const std::vector<std::string>& paths, Deciding deciding, bool force,
                 const Listener& listener);
// Takes the patch named `name` off: its entries go back to what the rest of the stack, or the
// base, puts there; the last one taken off leaves the game archive its base.
void removePatch(ModStack& stack, const std::string& name, const Listener& listener);
// Puts the patches in the order named, which names each patch of the stack once.
void orderPatches(ModStack& stack, const std::vector<std::string>& names, const Listener& listener);
// Makes the patch `name` win entry `index`, which it must put a sound into; the patch that won it.
std::string preferPatch(ModStack& stack, int index, const std::string& name, const Listener& listener);

// The game archive against what its stack makes: the entries that differ, or that it is no archive.
// One without mods is what its empty stack makes.
struct StackCheck {
    bool built = false;
    bool archive = true; // false: it is no DRS archive any more
    std::vector<int> differing;
};
StackCheck checkStack(ModStack& stack);

// What a rebase found of one entry of one patch.
enum class Rebasing { Applies, AlreadyThere, BaseChanged };
// "applies", "already there", "the base changed under it".
const char* rebasingText(Rebasing how);
struct Rebased {
    std::string patch;
    int index;
    Rebasing how;
};
// Takes the game archive as it is now as the new base (its entries that still hold what the stack
// put there keep the old base's) and puts the stack on it again. Under `strict`, an entry whose
// base changed under its patch refuses the rebase.
std::vector<Rebased> rebaseStack(ModStack& stack, bool strict, const Listener& listener);
