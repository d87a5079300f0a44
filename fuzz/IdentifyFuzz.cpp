// Takes arbitrary bytes as a recording and identifies it against an archive as identify does:
// decoded and resampled by the sound service, its features matched against every entry at every
// speed, ranked and found along it. Either the clip is refused with Exception, or every match
// names an entry once, with a finite score, best first, where only the first may be sure, heard
// within the clip; anything else aborts.

#include "fuzz/Require.h"
#include "identify/Identifying.h"
#include "identify/Listening.h"
#include "platform/Exception.h"
#include "tests/fixtures/Fixtures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The sample archive's entries, heard once.
const std::vector<HeardEntry>& archiveHeard()
{
    static const std::vector<HeardEntry> heard = [] {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("zumel-identify-fuzz-" + std::to_string(::getpid()) + ".drs")).string();
        fixtures::writeFile(path, fixtures::makeDrs(fixtures::sampleEntries()));
        TDRSObject archive;
        archive.OpenReadOnly(path);
        std::filesystem::remove(path);
        return hearArchive(archive);
    }();
    return heard;
}

void requireSound(const std::vector<EntryHeard>& matches, double seconds, bool ranked)
{
    std::set<int> named;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const EntryHeard& heard = matches[i];
        require(std::isfinite(heard.score) && heard.index >= 0 && heard.index < DRSEntryCount);
        require(heard.at >= 0 && heard.at <= seconds + 0.1 && heard.seconds >= 0);
        if (ranked) {
            require(named.insert(heard.index).second);
            require(i == 0 || (heard.score <= matches[i - 1].score && !heard.sure));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zumel-identify-fuzz-" + std::to_string(::getpid()))).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        const std::vector<float> heard = listenToFile(path);
        const double seconds = double(heard.size()) / ListeningRate;
        const HeardClip clip = hearClip(heard);
        requireSound(rankEntries(archiveHeard(), clip), seconds, true);
        requireSound(everyEntryHeard(archiveHeard(), clip), seconds, false);
    } catch (const Exception&) {
    }
    return 0;
}
