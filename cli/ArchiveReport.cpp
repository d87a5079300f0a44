/*
 * Hashes bytes for comparison and lists what is wrong with an archive. The hashing goes through
 * OpenSSL's one-shot digest and comes out as hexadecimal text; the findings put the directory
 * first and then the entries in index order, with the index that line() turns into a prefix.
 */
#include "cli/ArchiveReport.h"

#include "archive/Canonical.h"
#include "archive/EntryNumbers.h"
#include "platform/Exception.h"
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
        // Room for two digits and the terminating zero; %02x keeps a leading zero, so byte 10
        // becomes "0a" and the 32-byte digest 64 characters.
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

std::string Finding::line() const { return (index ? entryLabel(*index) : "directory") + ": " + text; }

std::vector<Finding> archiveProblems(const TDRSObject& archive)
{
    std::vector<Finding> problems;
    for (const TDRSDeparture& departure : departuresFromCanonical(archive.Header(), archive.ImageSize()))
        problems.push_back({std::nullopt, departure.text});
    for (int i = 0; i < DRSEntryCount; ++i) {
        const WAVInfo wav = inspectWAV(*archive.Sounds(i));
        for (const std::string& problem : wav.problems)
            problems.push_back({i, problem});
        if (wav.hasFormat() && !wav.isPCM())
            problems.push_back({i, "not PCM (format tag " + std::to_string(wav.formatTag) + ")"});
    }
    return problems;
}
