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

// A format asked for on the command line; 0 leaves a field to the sound being replaced.
struct FormatChoice {
    int rate = 0;
    int channels = 0;
    int bits = 0;
};

struct ReplaceOptions {
    std::string archive;
    int index = -1;        // replace: the entry
    std::string file;      // replace: the WAV file, or any audio file with --convert
    std::string folder;    // import: the folder of NNN.wav (NNN.* with --convert) files
    std::string output;    // empty: save in place
    bool strict = false;
    bool convert = false;  // convert each file to its entry's format, or to `format`
    FormatChoice format;
};
int replaceEntry(const ReplaceOptions& options);
int importFolder(const ReplaceOptions& options);

int checkArchive(const std::string& archive);

struct ConvertOptions {
    std::string input;
    std::string output;
    std::string like; // "ARCHIVE:INDEX": the format of that entry
    FormatChoice format;
};
int convertFile(const ConvertOptions& options);
