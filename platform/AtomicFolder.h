#pragma once

// Puts a folder of files in place as a whole. The folder is built under a hidden name beside its
// target (".NAME.zumel-XXXXXX"), its files are flushed together, and one rename gives it the
// target's name: over nothing, or exchanged with the older folder there, which is then removed.
// A process killed at any point leaves the older folder whole or the new one whole, and perhaps a
// hidden folder, which the next build of the same target removes. On a file system that cannot
// exchange two names in one step (NFS, SMB, FUSE), the older folder steps aside to a hidden name
// of its own first; a run killed in that moment leaves it there, and the next build of the same
// target puts it back before anything else.

#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AtomicFolderWriter {
public:
    // Whether a folder already at the target's name may be replaced. An empty folder always may;
    // a symbolic link at the name is replaced itself, never followed.
    enum class Existing { Replace, Keep };

    // Whether the files are kept in the page cache as they are written, or passed by it: a large
    // folder that no one reads soon then costs the kernel no copy into newly cleared pages.
    enum class Caching { Keep, Pass };

    explicit AtomicFolderWriter(Existing existing, Caching caching = Caching::Keep) : existing(existing), caching(caching) {}
    AtomicFolderWriter(const AtomicFolderWriter&) = delete;
    AtomicFolderWriter& operator=(const AtomicFolderWriter&) = delete;
    // Removes the hidden folder unless it was put in place.
    ~AtomicFolderWriter();

    // Checks what is at `target` (nothing; a folder or link that may be replaced), removes the
    // leftovers of earlier builds of it, and makes the hidden folder.
    bool begin(const std::string& target);
    // Writes one file into the hidden folder; `name` may lie in a subfolder ("old/003.wav"),
    // which is made as needed.
    bool add(const std::string& name, const void* data, std::size_t size);
    // Flushes every file, puts the folder in place and removes the older one.
    bool commit();
    // After a failure: why, in the operating system's words.
    std::string reason() const;
    // After a failure of begin: true when it was refused because something is at the target's
    // name that may not be replaced.
    bool refusedAsExisting() const { return error == EEXIST; }

private:
    bool fail(int error);
    bool folderIsEmpty(const std::string& path) const;
    // The one rename; afterwards `building` names what was replaced, if anything.
    bool putInPlace();

    Existing existing;
    Caching caching;
    std::string targetPath;
    std::string building;   // the hidden folder, until it is put in place
    FileHandle buildingLock; // held while building, so that no sweep takes it
    bool replacing = false;  // something is at the target's name, and it is replaced
    int error = 0;
};

// Puts back the older folder at `target` that a run killed between its two renames left aside
// (nothing is at the target's name, and the new folder is still hidden beside it), and removes any
// other folder set aside for it, which a newer one replaced. Every build of the target does so
// first; a command that may refuse before it builds calls it itself.
void restoreSetAside(const std::string& target);

// Writes the files (a name may hold a subfolder, "old/003.wav") as one folder put in place whole
// at `folder`. A folder already there is replaced only when `existing` allows it and
// `replaceable` accepts every name it holds; otherwise it is left as it was, and AlreadyThere
// says which name stopped it. Any other failure raises WriteError, naming the file or the folder.
// `written` hears how many files are written after each. The files pass by the page cache: the
// folders written so, sounds for a page and entries for an editor, are read by other programs later.
void writeFolderWhole(const std::string& folder, const std::vector<NamedContents>& files,
                      AtomicFolderWriter::Existing existing, const std::function<bool(const std::string& name)>& replaceable,
                      const std::function<void(std::size_t written)>& written = {});
