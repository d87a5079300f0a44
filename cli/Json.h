#pragma once

// The JSON that zumel-cli prints for scripts. Every document begins with "schema", the version
// of these shapes, and "command"; keys stand in the order that the manual page and the schema
// file zumel-cli.schema.json give; an entry is described one way wherever it appears. Every text
// taken from a file or a file name is printable, so a document is valid UTF-8.

#include "archive/DRS.h"

#include <nlohmann/json.hpp>

#include <string>

// Keys keep the order they are put in.
using Json = nlohmann::ordered_json;

// The version of the shapes, raised whenever a key changes its meaning or goes away.
constexpr int JsonSchema = 1;

// {"schema": 1, "command": command}: how every document begins.
Json jsonDocument(const std::string& command);
// {path, size, sha256, canonical}: an archive as loaded.
Json archiveJson(const std::string& path, const TDRSObject& archive);
// {index, id, offset, size, sha256, sample_rate, channels, bits_per_sample, format_tag,
// duration_ms, well_formed, problems}: entry `index` with its directory record.
Json entryJson(const TDRSObject& archive, int index);
// The document on standard output, indented.
void printJson(const Json& document);
