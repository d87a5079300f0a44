#pragma once

// What a game archive's stack of mods is: its base (the archive as it was before any mod, or as a
// game update left it), the patches on it from the bottom up, the entries whose conflict a player
// decided, and what the game archive it makes is, entry by entry. stack.json holds it; while a
// change is put in place it holds the state before the change too, so that a run killed part way
// can be told from the archive it left: the state whose game archive is there is the one that holds.

#include "facts/JsonValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A patch as the stack keeps it: the name mods commands take, and the folder of the stack's
// folder that holds it.
struct StackedPatch {
    std::string name;
    std::string folder;
};

// An entry whose conflict a player decided: that patch wins it.
struct Choice {
    int index;
    std::string patch;
};

// A DRS file as the stack knows it: the file's SHA-256 and each entry's.
struct ArchiveHashes {
    std::string sha256;
    std::vector<std::string> entries; // one for each of the 144 entries
};

// The archive a stack makes, known without reading it whole: the SHA-256 of its header and of
// each entry, which together are all of it (it holds nothing between or after its entries).
struct BuiltHashes {
    std::string header; // empty while it is not built yet
    std::vector<std::string> entries;
    bool operator==(const BuiltHashes&) const = default;
};

struct StackState {
    std::string baseFile; // in the stack's folder
    ArchiveHashes base;
    std::vector<StackedPatch> patches; // bottom first: the last wins where nothing else decides
    std::vector<Choice> choices;       // by entry
    BuiltHashes game;                  // the archive the stack makes of the base

    const StackedPatch* find(const std::string& name) const;
    const Choice* choiceFor(int index) const;
};

// The file at the game archive's name as a change left it: while it is that very file, unchanged,
// it is the archive the stack built, and need not be read to know it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0; // the inode's change time, which no program sets at will
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the open file `descriptor`; all zero when it cannot be read.
FileStamp stampOf(int descriptor);

// stack.json: the state, and while a change is put in place the state before it; once it is in
// place, the game archive's stamp.
struct StackFile {
    StackState state;
    std::optional<StackState> previous;
    std::optional<FileStamp> game = {};
};

Json stackJson(const StackFile& file);
// Reads stack.json's document; one that is not a stack's raises Exception saying what is wrong.
StackFile parseStack(const Json& document);
