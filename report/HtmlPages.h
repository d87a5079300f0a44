#pragma once

// The report page as HTML: one file that any browser opens offline, with inline styles and
// pictures, readable without scripts, light or dark as the reader prefers, printable, and usable
// by keyboard and screen reader. Its sounds are embedded in it or linked beside it.

#include "report/PageModel.h"
#include "report/PageSink.h"

#include <string>

// Where the players find their sounds: in the page, or in files of `folder` beside it.
struct SoundsPlacement {
    bool embedded = true;
    std::string folder; // as the page names it: "review_files-3fa9c2e1"
};

// The page of an archive: its facts, a chart of its loudness and its flags at the top, then a
// section for every entry with its figures, waveform and player.
void renderArchivePage(const ArchiveReport& archive, const SoundsPlacement& sounds, PageSink& page);

// The page of a change: first what a reviewer asks (a verdict, a table of the changed entries, a
// loudness chart with the changes marked, their flags), then for every changed entry the old and
// the new side by side, and what diff says, folded, at the end.
void renderReviewPage(const Review& review, const SoundsPlacement& sounds, PageSink& page);
