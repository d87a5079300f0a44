#include "edit/Saving.h"

#include "edit/Notices.h"
#include "platform/PrintableText.h"

namespace {

// The size of the file a save of the archive writes, once its directory is rebuilt.
std::int64_t savedSize(const TDRSObject& archive)
{
    // The rebuilt directory lays the entries out back to back: the last ends where the file does.
    const TDRSEntry& last = archive.Header().Directory[DRSEntryCount - 1];
    return std::int64_t(last.Offset) + last.Size;
}

} // namespace

ArchiveSave::ArchiveSave(const SaveOptions& options)
    // An output at the archive's own name, also through a link, is a save in place, with its lock
    // and its backup. A second hard link is another name: it gets the new file, the archive stays.
    : options(options),
      inPlaceSave(options.output.empty() || resolvedPath(options.output) == resolvedPath(options.archive)),
      targetPath(inPlaceSave ? options.archive : options.output),
      backupPath(options.backup ? options.archive + ".bak" : std::string())
{
    if (options.backup && !inPlaceSave)
        throw InvalidRequest("--backup keeps the archive that a save in place replaces: it goes without -o");
}

void ArchiveSave::load(LoadedArchive& archive)
{
    // A copy only reads its source: it needs no right to write it, and takes no lock from an
    // editor. A dry run in place makes every check of an edit but takes no lock either.
    loadArchive(archive, options.archive,
                !inPlaceSave ? FileAccess::Read : options.dryRun ? FileAccess::Trial : FileAccess::Edit);
    sizeBefore = sizeAfter = archive.archive.ImageSize();
    if (options.json)
        before = archiveJson(archive);
}

void ArchiveSave::save(TDRSObject& archive)
{
    saved = true;
    sizeAfter = savedSize(archive);
    bool renaming = false; // the caller's step before the rename runs: its failures are its own
    const std::function<void()> beforeRename = [&] {
        renaming = true;
        if (options.beforeRename)
            options.beforeRename();
        renaming = false;
    };
    try {
        if (options.heldOutput)
            archive.SaveOver(targetPath, *options.heldOutput, beforeRename);
        else if (options.dryRun)
            inPlaceSave ? archive.CheckSave(backupPath) : archive.CheckSaveAs(targetPath);
        else
            inPlaceSave ? archive.Save(backupPath) : archive.SaveAs(targetPath);
    } catch (const BackupFailure& failure) {
        throw Exception("cannot make the backup " + failure.file() + ": " + failure.reason() + " (nothing changed)",
                        failure.reason(), failure.file());
    } catch (const FailedAfterBackup& failure) {
        // The backup was made before the save failed: that is what changed.
        throw Exception("cannot save " + targetPath + ": " + failure.reason() + " (" + targetPath + " is as it was; " +
                            failure.file() + " now holds it as it is)",
                        failure.reason(), targetPath);
    } catch (const Exception& failure) {
        if (renaming)
            throw;
        const std::string reason = failure.reason().empty() ? failure.what() : failure.reason();
        throw Exception("cannot save " + targetPath + ": " + reason + " (nothing changed)", failure.reason(), targetPath);
    }
}

std::string ArchiveSave::line(const std::string& what, const std::string& more) const
{
    const bool dryRun = options.dryRun;
    const std::string backup = backupKept();
    const std::string kept = backup.empty() ? ""
                             : dryRun       ? "; the previous archive would be kept as " + backup
                                            : "; the previous archive is kept as " + backup;
    return (dryRun ? "would save " : "saved ") + targetPath + ": " + what + ", " + std::to_string(sizeBefore) +
           " -> " + std::to_string(sizeAfter) + " bytes" + kept + more + (dryRun ? "; nothing written (--dry-run)" : "");
}

Json ArchiveSave::outputJson(bool written) const
{
    const std::string backup = backupKept();
    return {{"path", printableText(targetPath)},
            {"size", sizeAfter},
            {"backup", backup.empty() ? Json(nullptr) : Json(printableText(backup))},
            {"written", written}};
}
