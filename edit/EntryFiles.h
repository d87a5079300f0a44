#pragma once

#include "archive/DRS.h"
#include "platform/AtomicFile.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// Refuses a file or folder to be written that is already there, unless `force` lets it be
// replaced: "OUT: already exists (--force replaces it)".
void refuseExistingOutput(const std::string& path, bool force);

// Each chosen entry's bytes, unchanged, as the file NNN.wav.
std::vector<NamedContents> entryFiles(const TDRSObject& archive, const std::set<int>& chosen);

// Writes the files into `folder`, which is made when missing; without `force` one file already
// there refuses them all before anything is written. Every file is whole at its name and durable
// when this returns (see writeFilesTogether), and a link at a name is replaced, never written
// through. `written` hears how many are done after each.
void writeFolder(const std::string& folder, const std::vector<NamedContents>& files, bool force,
                 const std::function<void(std::size_t written)>& written = {});

// Writes the files (names may hold a subfolder, "old/003.wav") as one new folder put in place as a
// whole (see AtomicFolderWriter): an existing `folder` is refused unless it is empty, or `force`
// is given and it holds only what `ours` accepts of a folder. `written` hears as writeFolder's.
void writeWholeFolder(const std::string& folder, const std::vector<NamedContents>& files, bool force,
                      const std::function<bool(const std::string& name)>& ours,
                      const std::function<void(std::size_t written)>& written = {});
