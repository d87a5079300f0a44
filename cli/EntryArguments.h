#pragma once

// Entry numbers where the command line gives them: anything but a number from 0 to 143 is a
// usage error that says what was typed, once.

#include "archive/EntryNumbers.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

// An INDEX argument.
int entryIndexArgument(const std::string& text);
// Every INDEX of INDEX...; all that are none are named in one refusal.
std::vector<int> entryIndexArguments(const std::vector<std::string>& indexes);
// --like's "ARCHIVE:INDEX", split at the last colon, so that the archive's name may hold colons.
std::pair<std::string, int> parseLikeArgument(const std::string& like);
// A list such as "3,17,40-45", with open ranges "100-" (to 143) and "-9" (from 0), as the set of
// those entries; `option` names it in the usage error that refuses a malformed one.
std::set<int> parseEntrySelection(const std::string& list, const std::string& option);
