#pragma once

// Where a page's linked sounds go: a folder of that page's own beside it, "NAME_files-KEY", where
// NAME is the page's name without ".html" and KEY the start of a hash of the archives the page
// shows. A page never names the sounds of another, so a page replaced under --force keeps its own
// sounds until the new page is in place, and a run that is killed leaves one page whole.

#include "platform/AtomicFile.h"

#include <functional>
#include <string>
#include <vector>

// The folder of the sounds of the page at `page` that shows the archives of `hashes`.
std::string pageSoundsFolder(const std::string& page, const std::vector<std::string>& hashes);

// Puts the sounds in place as one folder (see AtomicFolderWriter); a folder of the same name holds
// the same sounds and is replaced. `written` hears how many files are written after each.
void writePageSounds(const std::string& folder, const std::vector<NamedContents>& files,
                     const std::function<void(std::size_t written)>& written = {});

// Once the page at `page` is in place: removes the sounds folders of earlier pages of that name,
// all but `kept` (empty when the page links no sounds).
void removeOlderPageSounds(const std::string& page, const std::string& kept);
