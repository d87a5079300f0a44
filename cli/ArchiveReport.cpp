#include "cli/ArchiveReport.h"

#include "archive/Canonical.h"
#include "platform/Exception.h"
#include "platform/PrintableText.h"
#include "sound/WAVInfo.h"

#include <openssl/evp.h>

#include <cstdio>

std::string sha256Hex(const std::uint8_t* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr))
        throw Exception("cannot compute a SHA-256 hash");
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string sha256Hex(const TWAVStream& entry)
{
    return sha256Hex(entry.Memory(), static_cast<std::size_t>(entry.Size()));
}

nlohmann::json archiveJson(const std::string& path, const TDRSObject& archive)
{
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry& record = archive.Header().Directory[i];
        const TWAVStream& entry = *archive.Sounds(i);
        const WAVInfo wav = inspectWAV(entry);
        entries.push_back({
            {"index", i},
            {"id", record.Id},
            {"offset", record.Offset},
            {"size", record.Size},
            {"sha256", sha256Hex(entry)},
            {"sample_rate", wav.sampleRate},
            {"channels", wav.channels},
            {"bits_per_sample", wav.bitsPerSample},
            {"format_tag", wav.formatTag},
            {"duration_ms", wav.durationMilliseconds()},
            {"well_formed", wav.wellFormed()},
            {"problems", wav.problems},
        });
    }
    const nlohmann::json about = {
        {"path", printableText(path)},
        {"size", archive.ImageSize()},
        {"sha256", sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize()))},
        {"canonical", departuresFromCanonical(archive.Header(), archive.ImageSize()).empty()},
    };
    return {{"archive", about}, {"entries", entries}};
}

std::vector<std::string> archiveProblems(const TDRSObject& archive)
{
    std::vector<std::string> problems;
    for (const TDRSDeparture& departure : departuresFromCanonical(archive.Header(), archive.ImageSize()))
        problems.push_back("directory: " + departure.text);
    for (int i = 0; i < DRSEntryCount; ++i) {
        const WAVInfo wav = inspectWAV(*archive.Sounds(i));
        const std::string name = "entry " + std::to_string(i) + ": ";
        for (const std::string& problem : wav.problems)
            problems.push_back(name + problem);
        if (wav.hasFormat() && !wav.isPCM())
            problems.push_back(name + "not PCM (format tag " + std::to_string(wav.formatTag) + ")");
    }
    return problems;
}
