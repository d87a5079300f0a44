#pragma once

// An archive as a command or a page loaded it: the path it was given by, which messages and
// documents name, and the archive, which holds the bytes that entries and reports point into.
// Whatever points into it lives no longer than it does.

#include "archive/DRS.h"

#include <string>

struct LoadedArchive {
    std::string path; // as given
    TDRSObject archive;
};
