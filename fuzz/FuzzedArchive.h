// What the fuzz targets that open fuzzed bytes as an archive share. The archive maps the file it
// opens, so the bytes go through a scratch file, removed again once they are mapped.

#pragma once

#include "archive/DRS.h"
#include "platform/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzing {

// Any broken expectation aborts, which the fuzzer reports with the input that caused it.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A scratch file of this process, named by what it holds.
inline std::string scratchPath(const char* kind)
{
    return (std::filesystem::temp_directory_path() /
            ("zumel-fuzz-" + std::to_string(::getpid()) + "-" + kind + ".drs"))
        .string();
}

// Opens `path` read-only into `archive` and removes the file; false when it does not open.
inline bool openAndRemove(const std::string& path, TDRSObject& archive)
{
    try {
        archive.OpenReadOnly(path);
    } catch (const Exception&) {
        std::remove(path.c_str());
        return false;
    }
    std::remove(path.c_str());
    return true;
}

inline bool openFuzzedBytes(const std::uint8_t* data, std::size_t size, const std::string& path, TDRSObject& archive)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return openAndRemove(path, archive);
}

} // namespace fuzzing
