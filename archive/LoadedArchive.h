#pragma once

// An archive as a command or a page loaded it: the path it was given by, which messages and
// documents name, and the archive, which holds the bytes that entries and reports point into.
// Whatever points into it lives no longer than it does.

#include "archive/DRS.h"
#include "platform/Files.h"

#include <string>

struct LoadedArchive {
    std::string path; // as given
    TDRSObject archive;
};

// Loads the archive at `path` into `loaded` for reading only (no lock, works beside an editor),
// for editing (locked), or on trial for a dry run, mapped rather than read whole. A failure says
// "cannot open PATH: why".
void loadArchive(LoadedArchive& loaded, const std::string& path, FileAccess access);
