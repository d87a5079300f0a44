// Opens arbitrary bytes as an archive and, when they open, reads every entry's summary.

#include "archive/DRS.h"
#include "platform/Exception.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string scratchFile()
{
    return (std::filesystem::temp_directory_path() / ("zumel-fuzz-" + std::to_string(::getpid()) + ".drs")).string();
}

// The archive is given its bytes through a file, removed again after each input.
struct ScratchFile {
    ~ScratchFile() { std::remove(path.c_str()); }
    const std::string& path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = scratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    ScratchFile scratch {path};

    TDRSObject archive;
    try {
        archive.Open(path);
    } catch (const Exception&) {
        return 0;
    }
    std::size_t seen = 0;
    for (std::int32_t i = 0; i < DRSEntryCount; ++i) {
        TWAVStream* entry = archive.Sounds(i);
        entry->ParseHeader();
        seen += entry->SizeText().size() + entry->SampleRateText().size() + entry->FormatTagText().size() +
                entry->HeaderLengthText().size() + static_cast<std::size_t>(entry->Channels());
    }
    archive.RebuildDirectory();
    archive.Close();
    return seen == 0; // never true: keeps the reads from being optimised away
}
