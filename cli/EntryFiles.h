#pragma once

#include "archive/DRS.h"

#include <functional>
#include <set>
#include <string>

// Writes each chosen entry's bytes, unchanged, to FOLDER/NNN.wav. The folder is made when it is
// missing; without `force` one file already there refuses them all before anything is written.
// Each file is written whole beside its name and renamed into place, so that a kill or a full
// disk leaves the old file or none, and a link at the name is replaced, never written through.
// `written` hears how many are done after each.
void writeEntryFiles(const TDRSObject& archive, const std::set<int>& chosen, const std::string& folder, bool force,
                     const std::function<void(int written)>& written = {});
