#pragma once

// The JSON shapes every document shares, zumel-cli's and the report's: each begins with "schema",
// the version of these shapes, and "command"; keys stand in the order that the manual page and the
// schema file zumel-cli.schema.json give; an archive and an entry are described one way wherever
// they appear. Every text taken from a file or a file name is printable, so a document is valid
// UTF-8.

#include "archive/DRS.h"
#include "facts/ArchiveFacts.h"
#include "facts/JsonValue.h"

#include <nlohmann/json.hpp>

#include <string>

// The version of the shapes, raised whenever a key changes its meaning or goes away.
constexpr int JsonSchema = 1;

// {"schema": 1, "command": command}: how every document begins.
Json jsonDocument(const std::string& command);
// {path, size, sha256, canonical}: an archive as loaded.
Json archiveJson(const ArchiveFacts& facts);
Json archiveJson(const LoadedArchive& loaded);
// {index, id, offset, size, sha256, sample_rate, channels, bits_per_sample, format_tag,
// duration_ms, well_formed, problems}: an entry's bytes with its directory record.
Json entryJson(int index, const TDRSEntry& record, const std::uint8_t* bytes, std::size_t size);
Json entryJson(const TDRSObject& archive, int index);
// A number, or null where it has none to give (JSON has no infinity).
Json numberOrNull(double value);
