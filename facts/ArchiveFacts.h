#pragma once

// What an archive is as a whole, as the report, list and diff describe it.

#include "archive/LoadedArchive.h"

#include <cstdint>
#include <string>

struct ArchiveFacts {
    std::string path; // as given
    std::int64_t size = 0;
    std::string sha256;
    // The directory gives ids 5000 to 5143 and the entries lie back to back in index order after
    // the header, with nothing after the last.
    bool canonical = false;
};

ArchiveFacts archiveFacts(const LoadedArchive& loaded);
