#pragma once

// How a command that edits an archive (replace, import, fix) saves it: in place, with the
// editor's lock and the backup asked for, or to another file, for which the archive is only read.
// A dry run makes every check of the save and writes nothing.

#include "archive/LoadedArchive.h"
#include "platform/Files.h"

#include <string>

namespace CLI {
class App;
} // namespace CLI

struct SaveOptions {
    std::string archive;
    std::string output; // empty: in place
    bool dryRun = false;
    bool backup = false; // keep the archive a save in place replaces as ARCHIVE.bak
    bool json = false;
};

// -o OUT, --dry-run, --backup and --json; `whatItDoes` says what a dry run says it would do.
void addSaveOptions(CLI::App& command, SaveOptions& options, const std::string& whatItDoes);

class ArchiveSave {
public:
    // Refuses --backup beside -o: a UsageError.
    explicit ArchiveSave(const SaveOptions& options);
    // Loads the archive as the save needs it: locked for an edit in place, on trial for a dry run
    // in place, for reading only when the save goes to another file.
    void load(LoadedArchive& archive) const;
    // Saves, or for a dry run checks the save; a failure says which file and why, as both runs say it.
    void save(TDRSObject& archive) const;
    // The file saved, and the backup kept (empty: none).
    const std::string& target() const { return targetPath; }
    const std::string& backup() const { return backupPath; }
    bool inPlace() const { return inPlaceSave; }

private:
    const SaveOptions& options;
    bool inPlaceSave;
    std::string targetPath;
    std::string backupPath;
};

// What a save says it did: "saved OUT: WHAT; the previous archive is kept as BACKUP", and for a
// dry run "would save ...; nothing written (--dry-run)"; `more` goes before the dry run's words.
std::string saveLine(const SaveOptions& options, const std::string& target, const std::string& what,
                     const std::string& backup, const std::string& more = {});

// The size of the file a save of the archive writes, once its directory is rebuilt.
std::int64_t savedSize(const TDRSObject& archive);
