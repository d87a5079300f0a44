#pragma once

// How an edit of an archive (replace, import, fix) saves it: in place, with the editor's lock and
// the backup asked for, or to another file, for which the archive is only read. A dry run makes
// every check of the save and writes nothing.

#include "archive/LoadedArchive.h"
#include "facts/Json.h"
#include "platform/Files.h"

#include <functional>
#include <string>

struct SaveOptions {
    std::string archive;
    std::string output; // empty: in place
    bool dryRun = false;
    bool backup = false; // keep the archive a save in place replaces as ARCHIVE.bak
    bool json = false;   // keep the facts of the archive as it was read, for a document
    // The output's editor lock, held by the caller, which the save replaces as its editor would:
    // it then holds the new file's. No dry run.
    FileHandle* heldOutput = nullptr;
    // With heldOutput: runs once the output is written, before it takes the output's name; what
    // it raises stops the save, and goes on as it was raised.
    std::function<void()> beforeRename;
};

class ArchiveSave {
public:
    // Refuses a backup beside another output: an InvalidRequest.
    explicit ArchiveSave(const SaveOptions& options);
    // Loads the archive as the save needs it: locked for an edit in place, on trial for a dry run
    // in place, for reading only when the save goes to another file; keeps its size, and with
    // --json its facts, as they were.
    void load(LoadedArchive& archive);
    // Saves the archive, its directory rebuilt, or for a dry run checks the save; a failure says
    // which file and why, as both runs say it.
    void save(TDRSObject& archive);
    // The file saved, or that would be, and whether that is the archive itself.
    const std::string& target() const { return targetPath; }
    bool inPlace() const { return inPlaceSave; }
    // What a run says of its save. "saved OUT: WHAT, A -> B bytes; the previous archive is kept
    // as BACKUP", or for a dry run "would save ...; nothing written (--dry-run)"; `more` goes
    // before the dry run's words.
    std::string line(const std::string& what, const std::string& more = {}) const;
    // The archive as it was read (with --json), and {path, size, backup, written} of the output.
    const Json& archiveBefore() const { return before; }
    Json outputJson(bool written) const;

private:
    const SaveOptions& options;
    bool inPlaceSave;
    std::string targetPath;
    std::string backupPath;
    Json before;
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
    bool saved = false; // or checked, for a dry run
    // The backup a save keeps; none before it.
    std::string backupKept() const { return saved ? backupPath : std::string(); }
};
