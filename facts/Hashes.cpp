/*
 * Computes SHA-256 hashes over memory, in one call or in pieces, and writes them as hexadecimal
 * text. The overloads for an entry and an archive pass their bytes to the one for a plain range;
 * savedSha256Hex instead joins header and entries into one hash. A failure in OpenSSL ends in the
 * same exception for each of them.
 */
#include "facts/Hashes.h"

#include "archive/DRS.h"
#include "platform/Exception.h"
#include "platform/Files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

[[noreturn]] void cannotHash() { throw Exception("cannot compute a SHA-256 hash"); }

std::string hexOf(const unsigned char* digest, unsigned int length)
{
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Room for two digits and the terminator. The 02 keeps a leading zero: byte 10 gives 0a,
        // so a 32-byte digest gives 64 characters.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace

std::string sha256Hex(const std::uint8_t* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr))
        cannotHash();
    return hexOf(digest, length);
}

std::string sha256HexReleasing(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t Block = 8 << 20;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool hashed = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    // A range of 20 MiB goes in steps of 8, 8 and 4 MiB. Pages are released only after the update
    // that reads them, and a failed step ends the loop.
    for (std::size_t done = 0; hashed && done < size; done += Block) {
        const std::size_t length = std::min(Block, size - done);
        hashed = EVP_DigestUpdate(context.get(), data + done, length);
        releaseMappedPages(data + done, length);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!hashed || !EVP_DigestFinal_ex(context.get(), digest, &length))
        cannotHash();
    return hexOf(digest, length);
}

std::string sha256Hex(const TWAVStream& entry)
{
    return sha256Hex(entry.Memory(), static_cast<std::size_t>(entry.Size()));
}

std::string sha256Hex(const TDRSObject& archive)
{
    return sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize()));
}

std::string savedSha256Hex(const TDRSObject& archive)
{
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The header is hashed as it stands in memory, so the directory must be rebuilt before this
    // call for the hash to match the saved file.
    const TDRSHeader& header = archive.Header();
    bool hashed = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) &&
                  EVP_DigestUpdate(context.get(), &header, sizeof header);
    for (int i = 0; hashed && i < DRSEntryCount; ++i)
        hashed = EVP_DigestUpdate(context.get(), archive.Sounds(i)->Memory(), static_cast<std::size_t>(archive.Sounds(i)->Size()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!hashed || !EVP_DigestFinal_ex(context.get(), digest, &length))
        cannotHash();
    return hexOf(digest, length);
}

std::string shortSha256(const std::string& hex) { return "SHA-256 " + hex.substr(0, 12) + "..."; }
