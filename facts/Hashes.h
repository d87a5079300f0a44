#pragma once

// The SHA-256 hashes that tell archives and entries apart: list, diff, patches and the report
// show them and compare them.

#include <cstddef>
#include <cstdint>
#include <string>

class TWAVStream;
class TDRSObject;

// The SHA-256 of the bytes, in lower-case hexadecimal.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
std::string sha256Hex(const TWAVStream& entry);
// Of a mapped file's bytes, hashed block by block, each block's pages given back once hashed (see
// releaseMappedPages), so that hashing a file never holds it in memory whole.
std::string sha256HexReleasing(const std::uint8_t* data, std::size_t size);
// How messages name an archive or entry by its hash: "SHA-256 1a2b3c4d5e6f...", the start of it.
std::string shortSha256(const std::string& hex);
// Of the whole archive file, as it was loaded.
std::string sha256Hex(const TDRSObject& archive);
// Of the file a save of the archive writes once its directory is rebuilt: the header block and
// the entries back to back.
std::string savedSha256Hex(const TDRSObject& archive);
