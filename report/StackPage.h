#pragma once

// The page of a game archive's stack of mods: each patch, bottom first, with its entries, and
// for every conflict both sides (or all of them) with their players, waveforms, loudness and
// length, and which wins. Each side's sound is measured as a report measures an entry.

#include "report/HtmlPages.h"

#include <cstdint>
#include <string>
#include <vector>

struct StackPagePatch {
    std::string name;
    std::string description;
    std::vector<int> entries;
};

// One patch's sound for a conflicting entry, measured; its bytes are the page's own.
struct StackPageSide {
    std::string patch;
    std::vector<std::uint8_t> bytes;
    EntryReport sound;
    bool wins = false;
};

struct StackPageConflict {
    int index = 0;
    bool chosen = false; // the player chose the winner; else the order decided
    std::vector<StackPageSide> sides;
};

struct StackPage {
    std::string game;
    std::string baseSha256;
    std::vector<StackPagePatch> patches; // bottom first
    std::vector<StackPageConflict> conflicts;
};

// One side of a conflict measured from its bytes, which `side` takes.
StackPageSide measuredSide(std::string patch, int index, std::vector<std::uint8_t> bytes, bool wins);

// The page, its sounds embedded.
void renderStackPage(const StackPage& stack, PageSink& page);
