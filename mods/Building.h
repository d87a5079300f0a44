#pragma once

// Builds a game archive from a stack's base and patches: each entry a patch puts a sound into
// takes the winning patch's bytes, every other keeps the base's, byte for byte. The entries are
// replaced and the archive saved as import applies a patch; a stack of no patch that changes
// anything makes the base itself, byte for byte.

#include "edit/Notices.h"
#include "mods/Conflicts.h"
#include "mods/KeptPatch.h"
#include "mods/StackState.h"
#include "platform/Files.h"

#include <functional>
#include <string>
#include <vector>

// What the archive `state` makes is to hold: each entry a patch puts another sound into than the
// base's, with the winning sound, and the hashes of every entry (its header's is empty, known only
// once it is built). Judged once: conflicts decode the sounds they compare.
struct GamePlan {
    std::vector<const PatchSound*> changed;
    BuiltHashes hashes;
};
GamePlan planGame(const StackState& state, const std::vector<KeptPatch>& patches);
GamePlan planGame(const StackState& state, const std::vector<KeptPatch>& patches, const StackPlan& winners);
// Every entry a patch wins, as changed: what can be built before the base's entries are known.
// It builds the same bytes as planGame wherever that changes an entry at all.
GamePlan planEveryWinner(const std::vector<KeptPatch>& patches, const StackPlan& winners);

// Builds the archive `plan` makes of the base at `base` (of `state`) into `game`, which the caller
// holds locked through `lock` (it then holds the new file's lock); the built archive's hashes.
// `beforeRename` runs once the archive is written, before it takes the game's name.
BuiltHashes buildGame(const std::string& base, const StackState& state, const GamePlan& plan, const std::string& game,
                      FileHandle& lock, const Listener& listener, const std::function<void()>& beforeRename);

// The SHA-256 of the header of the file at `path`; empty when it cannot be read or is shorter.
std::string headerSha256(const std::string& path);

// Writes the file at `from` whole as `to`, checked against `sha256` as it is written; `lock`
// becomes the new file's lock where given. `beforeRename`, where given, runs before `to` takes
// its name.
void copyArchive(const std::string& from, const std::string& sha256, const std::string& to, FileHandle* lock,
                 const std::function<void()>& beforeRename = {});
