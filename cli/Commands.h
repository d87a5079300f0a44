#pragma once

// The commands of zumel-cli. Each returns the program's exit status; failures are raised as
// Exception (status 1) or UsageError (status 2) and reported by the main block.

#include "platform/Exception.h"

#include <string>
#include <vector>

// A command line that names something impossible, such as an index outside 0 to 143.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

struct ListOptions {
    std::string archive;
    bool json = false;
};
int listArchive(const ListOptions& options);

struct ExtractOptions {
    std::string archive;
    std::string folder;
    std::string only; // "3,17,40-45"; empty: every entry
    bool force = false;
};
int extractArchive(const ExtractOptions& options);

struct ReplaceOptions {
    std::string archive;
    int index = -1;        // replace: the entry
    std::string file;      // replace: the WAV file
    std::string folder;    // import: the folder of NNN.wav files
    std::string output;    // empty: save in place
    bool strict = false;
};
int replaceEntry(const ReplaceOptions& options);
int importFolder(const ReplaceOptions& options);

int checkArchive(const std::string& archive);
