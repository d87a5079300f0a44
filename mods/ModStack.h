#pragma once

// A game archive and its stack of mods as one command holds them. The game archive's editor lock
// is taken for the whole command, so an editor, or a second mods command at the same time, is
// refused. The stack lives beside the game archive in a folder named after it ("sounds.drs.mods"):
// the base and each patch under names of their content, which are never written twice, and
// stack.json, which says which of them make the game archive.
//
// A change is put in place in three steps: stack.json is written with the new state and the one
// before it; the game archive is built and renamed into place; stack.json is written with the
// new state alone. A run killed between them leaves the state before and the state after in
// stack.json and one of their archives at the game's name; the next command keeps the state
// whose archive is there.

#include "edit/Notices.h"
#include "mods/KeptPatch.h"
#include "mods/StackState.h"
#include "platform/Files.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The folder of a game archive's stack: "sounds.drs.mods" beside "sounds.drs".
std::string stackFolderOf(const std::string& game);
// The name a base goes by in it: "base-" and the start of its SHA-256.
std::string baseFileName(const std::string& sha256);

// Raised where a change built ahead on a guess finds the guess wrong: nothing changed, and the
// change is made the long way.
struct WrongGuess {};

class ModStack {
public:
    // Takes GAME's lock, reads its stack if it has one, and finishes or undoes a change a killed
    // run left half made; `listener` hears which. A GAME that cannot be opened for editing, or a
    // stack that cannot be read, is refused naming the file and why.
    ModStack(const std::string& game, const Listener& listener);

    const std::string& game() const { return gamePath; }
    const std::string& folder() const { return folderPath; }
    // GAME has a stack of at least one patch.
    bool stacked() const { return !current.patches.empty(); }
    const StackState& state() const { return current; }
    const std::vector<KeptPatch>& patches() const { return kept; } // the state's, bottom first
    std::string pathOf(const std::string& name) const;

    // Of the game archive as the command found it, hashed once.
    const std::string& gameSha256();
    // Whether it is an archive, checked once.
    bool gameIsArchive();
    // The hashes of its entries, or nothing when it is no archive; hashed once, on every core.
    const std::optional<std::vector<std::string>>& gameEntries();
    // The same, where an entry that holds its base's very bytes takes the base's hash, found by
    // comparing them while the base's are in memory: a game update leaves most entries as they
    // were.
    const std::optional<std::vector<std::string>>& gameEntriesBesideBase();
    // What the game archive is, as a stack knows the archive it built; nothing when it is no archive.
    std::optional<BuiltHashes> gameBuilt();
    // Refuses a stack without patches: "GAME has no mods".
    void requireStacked() const;
    // Refuses to change a stack whose game archive is no longer the one it built (a game update
    // or another program replaced it): mods rebase takes it as the new base.
    void requireBuilt();
    // The state of a stack about to begin on the game archive as it is, which is its base.
    StackState startingState();
    // Keeps the game archive as it is now as `file` of the stack's folder, checked by SHA-256.
    void keepGameAs(const std::string& file);
    // Writes a patch into the stack's folder, under its folder name, for a change to use.
    void keep(const KeptPatch& patch) const;
    // Makes `next` the stack (its patches `patches`, kept in the folder already), building the
    // game archive: all or nothing. A first change keeps the game archive's bytes as the base
    // first.
    void change(StackState next, std::vector<KeptPatch> patches, const Listener& listener);
    // As change, with the game archive as it is now as the base of `next`, built while its entries
    // are still being hashed: `settle` then gives `next` its base entries before the game archive
    // takes its place, and raises WrongGuess (or a refusal) to stop the change with nothing
    // changed. The base's hash and name are the game archive's own.
    void changeOntoGame(StackState next, std::vector<KeptPatch> patches, const std::function<void(StackState&)>& settle,
                        const Listener& listener);

private:
    // The game archive's hash and its entries', at once, on cores of their own.
    void hashGameWhole();
    void recover(StackFile file, const Listener& listener);
    // Links the game archive held as `file`, or copies it there checked against `sha256()`.
    void linkGameAs(const std::string& file, const std::function<const std::string&()>& sha256);
    // Takes `next` as the state once its game archive is in place.
    void finish(StackState next, std::vector<KeptPatch> patches);
    void makeFolder() const;
    void writeStack(const StackFile& file) const;
    // The stamp of the game archive held now.
    FileStamp heldStamp() const;
    // Removes the bases and patches of the folder that the state does not use, or the whole folder
    // when the stack is empty.
    void sweep() const;

    std::string gamePath;
    std::string folderPath;
    FileImage gameFile; // open, locked and mapped
    std::string gameHash;
    std::optional<bool> isArchive;                                        // once checked
    std::optional<std::optional<std::vector<std::string>>> entryHashes; // once hashed
    std::optional<FileStamp> gameStamp; // of the archive the stack built, as it was left
    StackState current;
    std::vector<KeptPatch> kept;
};
