/*
 * Computes SHA-256 with OpenSSL; the overloads for an entry and an archive hand their bytes to the
 * first one.
 */
#include "report/Hashes.h"

#include "archive/DRS.h"
#include "platform/Exception.h"

#include <openssl/evp.h>

#include <cstdio>

std::string sha256Hex(const std::uint8_t* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 0 on failure. It sets length to the bytes written, 32 for SHA-256, which
    // makes 64 hexadecimal digits.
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

std::string sha256Hex(const TDRSObject& archive)
{
    return sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize()));
}
