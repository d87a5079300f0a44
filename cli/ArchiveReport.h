#pragma once

// What list and check say about an archive: its entries as JSON, and each way in which it falls
// short of a canonical archive of well-formed PCM WAV entries. Every text taken from the file is
// printable, so the JSON is valid UTF-8 and no line carries a control byte.

#include "archive/DRS.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

nlohmann::json entriesJson(const TDRSObject& archive);
std::vector<std::string> archiveProblems(const TDRSObject& archive);
