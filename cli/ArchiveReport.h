#pragma once

// What list and check say about an archive: the archive and its entries as JSON, and each way in
// which it falls short of a canonical archive of well-formed PCM WAV entries. Every text taken
// from the file is printable, so the JSON is valid UTF-8 and no line carries a control byte.

#include "archive/DRS.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// {"archive": {path, size, sha256, canonical}, "entries": [{index, id, offset, size, sha256,
// sample_rate, channels, bits_per_sample, format_tag, duration_ms, well_formed, problems}]}
nlohmann::json archiveJson(const std::string& path, const TDRSObject& archive);
std::vector<std::string> archiveProblems(const TDRSObject& archive);

// The SHA-256 of the bytes, in lower-case hexadecimal.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
std::string sha256Hex(const TWAVStream& entry);
