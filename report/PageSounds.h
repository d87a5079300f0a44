#pragma once

// Where a page's linked sounds go: a folder of that page's own beside it, "NAME_files-PAGE-KEY",
// where NAME is the page's name without ".html", PAGE the start of a hash of the page's file name
// (so that x.htm and x.html, or x and x.html, never share one) and KEY the start of a hash of the
// archives the page shows. A page never names the sounds of another, so a page replaced under
// --force keeps its own sounds until the new page is in place, and a run that is killed leaves
// one page whole.

#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <functional>
#include <string>
#include <vector>

// The folder of the sounds of the page at `page` that shows the archives of `hashes`.
std::string pageSoundsFolder(const std::string& page, const std::vector<std::string>& hashes);

// The sounds folder that the page now at `page` names, beside it; empty when there is no page or
// it names none (its sounds are inside it).
std::string soundsFolderNamedBy(const std::string& page);

// Held while a page and its sounds are made and put in place: a second run for a page in the same
// folder waits, so that each finds the page the other left whole, and removes only what that
// page named. Once held, the sounds folder the page names is put back if a killed run left it
// aside (see restoreSetAside). Raises Exception naming the page when the folder cannot be opened.
FileHandle lockPageFolder(const std::string& page);

// Puts the sounds in place as one folder (see AtomicFolderWriter); a folder of the same name holds
// the same sounds and is replaced. `written` hears how many files are written after each.
void writePageSounds(const std::string& folder, const std::vector<NamedContents>& files,
                     const std::function<void(std::size_t written)>& written = {});

// Once the page at `page` is in place: removes the sounds folder of the page it replaced
// (`replaced`, as soundsFolderNamedBy gave it before), and those of earlier runs for this page's
// name that a killed run left, but never `kept` (empty when the page links no sounds) nor a
// folder that holds anything but sounds.
void removeReplacedPageSounds(const std::string& page, const std::string& replaced, const std::string& kept);
