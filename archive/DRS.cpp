#include "archive/DRS.h"

#include "archive/Canonical.h"
#include "archive/EntryNumbers.h"
#include "archive/Util.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "sound/FileKind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// A failed write: the window shows the message with the reason in its details, the command line
// adds the reason.
[[noreturn]] void invalidWrite(std::string reason) { throw Exception("Invalid write", std::move(reason)); }

// A failed write of the writer's: a failure of the backup is one of its own, naming the backup.
[[noreturn]] void invalidWrite(const AtomicFileWriter& writer, const std::string& backup)
{
    if (writer.backupFailed())
        throw BackupFailure("Invalid write", writer.reason(), backup);
    if (writer.backupMade())
        throw FailedAfterBackup("Invalid write", writer.reason(), backup);
    throw Exception("Invalid write", writer.reason());
}

// A file that cannot be taken as an archive: the message names the file and the reason.
[[noreturn]] void cannotOpen(const std::string& fileName, const std::string& reason)
{
    throw Exception(cannotOpenText(fileName, reason), reason, fileName);
}

// Refuses a file that cannot be read as an archive: Open never trusts what it reads. A file that
// is no archive at all is said to be none; a damaged one gets the first record that is wrong.
void checkImage(const std::uint8_t* bytes, std::int64_t size, const std::string& fileName)
{
    // An archive has no signature of its own: what the file is instead, where its bytes say.
    const std::string other = fileKindOf(bytes, static_cast<std::size_t>(size));
    const std::string notAnArchive = "not a DRS sound archive";
    if (size < DRSHeaderSize)
        cannotOpen(fileName, other.empty() ? "it is shorter than 1804 bytes" : notAnArchive + " (it is " + other + ")");

    TDRSHeader header;
    std::memcpy(&header, bytes, sizeof header);
    std::string firstFault;
    int faults = 0;
    // Where the directory's data end, while every record places its data after the header.
    std::int64_t needed = DRSHeaderSize;
    for (std::int32_t i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry& record = header.Directory[i];
        std::string fault;
        if (record.Offset < 0 || record.Size < 0)
            fault = entryLabel(i) + " has a negative offset or size";
        else if (std::int64_t(record.Offset) + record.Size > size)
            fault = entryLabel(i) + " lies past the end of the file";
        if (!fault.empty() && faults++ == 0)
            firstFault = fault;
        const bool afterHeader = record.Offset >= DRSHeaderSize && record.Size >= 0;
        needed = afterHeader && needed ? std::max(needed, std::int64_t(record.Offset) + record.Size) : 0;
    }
    if (faults == 0)
        return;
    if (!other.empty())
        cannotOpen(fileName, notAnArchive + " (it is " + other + ")");
    // A whole header whose records all lie after it, of which several reach past the end: an
    // archive that lost its end, as a copy or a download cut short leaves it.
    if (faults > 1 && needed > size)
        cannotOpen(fileName, "it is cut short: " + std::to_string(size) + " bytes, its directory needs " +
                                 std::to_string(needed));
    if (faults > DRSEntryCount / 2)
        cannotOpen(fileName, notAnArchive + " (" + std::to_string(faults) + " of its 144 directory records point outside it)");
    cannotOpen(fileName, firstFault);
}

} // namespace

TDRSObject::~TDRSObject() = default;

void TDRSObject::Open(const std::string& FileName) { load(FileName, FileAccess::Edit); }

void TDRSObject::OpenReadOnly(const std::string& FileName) { load(FileName, FileAccess::Read); }

void TDRSObject::OpenForTrial(const std::string& FileName) { load(FileName, FileAccess::Trial); }

void TDRSObject::load(const std::string& FileName, FileAccess how)
{
    if (!fileExists(FileName))
        throw Exception("No such file: " + FileName, std::strerror(isFolder(FileName) ? EISDIR : ENOENT), FileName);

    FileImage file = readWholeFile(FileName, how, LargestArchive, loading);
    if (file.failure == ReadFailure::TooLarge)
        cannotOpen(FileName, "it is 2 GiB or larger");
    if (file.failure != ReadFailure::None)
        cannotOpen(FileName, file.reason);
    checkImage(file.bytes.get(), file.size, FileName);
    std::int64_t length = file.size;
    std::shared_ptr<std::uint8_t[]> block = std::move(file.bytes);

    TDRSHeader read;
    std::memcpy(&read, block.get(), sizeof read);

    // Entries are views into the image: no sound byte is copied.
    std::array<std::unique_ptr<TWAVStream>, DRSEntryCount> entries;
    for (std::int32_t i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry& record = read.Directory[i];
        auto& entry = entries[static_cast<std::size_t>(i)];
        entry = std::make_unique<TWAVStream>(block.get() + record.Offset, record.Size, std::to_string(i));
        // The entry read its summary when it was made; the archive has it read once more, as
        // the archive has always done, with the same result.
        entry->ParseHeader();
        if (OnModified)
            entry->OnChange = [this](TObject* Sender) { EntryChanged(Sender); };
        progress(i);
    }

    image = std::move(block);
    imageSize = static_cast<std::int32_t>(length);
    fileHandle = std::move(file.file);
    filePath = resolvedPath(FileName);
    sounds = std::move(entries);
    header = read;
    active = true;
    modified = false;
    access = how;
    if (OnOpen)
        OnOpen(this);
    if (OnChange)
        OnChange(this);
}

void TDRSObject::Close()
{
    if (modified && Confirm("Save changes before closing?"))
        Save();

    for (auto& entry : sounds)
        entry.reset();
    image.reset();
    imageSize = 0;
    fileHandle.close();
    filePath.clear();
    active = false;
    modified = false;
    access = FileAccess::Read;
    if (OnClose)
        OnClose(this);
}

TWAVStream* TDRSObject::Sounds(std::int32_t Index) const
{
    requireActive();
    if (Index < 0 || Index >= DRSEntryCount)
        throw Exception("There is no sound " + std::to_string(Index) + ": sounds are numbered " + entryRange());
    return sounds[static_cast<std::size_t>(Index)].get();
}

void TDRSObject::requireActive() const
{
    if (!active)
        throw Exception("No archive is open");
}

void TDRSObject::Save() { Save(std::string()); }

void TDRSObject::Save(const std::string& BackupFileName)
{
    requireSavableInPlace(FileAccess::Edit);
    WriteTo(filePath, &fileHandle, BackupFileName);
    modified = false;
    if (OnModified)
        OnModified(nullptr);
}

void TDRSObject::SaveAs(const std::string& FileName)
{
    CheckSaveAs(FileName);
    WriteTo(FileName, nullptr);
    Inform("File save as " + FileName + " successfully.");
}

void TDRSObject::SaveOver(const std::string& FileName, FileHandle& held, const std::function<void()>& beforeRename)
{
    requireActive();
    writtenHeader();
    WriteTo(FileName, &held, {}, beforeRename);
}

void TDRSObject::CheckSave(const std::string& BackupFileName) const
{
    // A trial open made every check of an edit open; the save's own checks follow.
    requireSavableInPlace(FileAccess::Trial);
    writtenHeader();
    AtomicFileWriter writer;
    if (!BackupFileName.empty())
        writer.keepPreviousAs(BackupFileName);
    if (!writer.check(filePath))
        invalidWrite(writer, BackupFileName);
}

void TDRSObject::CheckSaveAs(const std::string& FileName) const
{
    requireActive();
    // The archive's own file is held by this editor, so this also refuses to write over it.
    if (isHeldByAnEditor(FileName))
        invalidWrite("an editor has it open");
    writtenHeader();
    AtomicFileWriter writer;
    if (!writer.check(FileName))
        invalidWrite(writer, {});
}

// An archive loaded for reading only holds no lock, so it never writes over its file; one loaded
// on trial may only be checked.
void TDRSObject::requireSavableInPlace(FileAccess needed) const
{
    requireActive();
    if (access == FileAccess::Read || (needed == FileAccess::Edit && access != FileAccess::Edit))
        invalidWrite("it was opened for reading only");
}

void TDRSObject::RebuildDirectory()
{
    // With no entries there are no sizes to lay out: nothing to do.
    if (!active)
        return;
    layOutCanonically(header.Directory, entrySizes(), true);
    if (OnChange)
        OnChange(this);
}

void TDRSObject::EntryChanged(TObject* Sender)
{
    // Only a loaded archive can be changed: Modified never holds without one.
    if (!active)
        return;
    modified = true;
    if (dynamic_cast<TWAVStream*>(Sender) && OnModified)
        OnModified(Sender);
}

TDRSSizes TDRSObject::entrySizes() const
{
    TDRSSizes sizes;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = sounds[i]->Size();
    return sizes;
}

TDRSHeader TDRSObject::writtenHeader() const
{
    // The directory written always describes the data written. After a rebuild, or for an
    // unchanged canonical file, it is the held directory itself; otherwise offsets and sizes
    // follow the entries as written and the ids stay as held.
    TDRSHeader written = header;
    if (layOutCanonically(written.Directory, entrySizes(), false) > LargestArchive)
        invalidWrite("the archive would be 2 GiB or larger");
    return written;
}

void TDRSObject::WriteTo(const std::string& FileName, FileHandle* keepOpen, const std::string& backup,
                         const std::function<void()>& beforeRename)
{
    const TDRSHeader written = writtenHeader();
    AtomicFileWriter writer;
    if (!backup.empty())
        writer.keepPreviousAs(backup);
    if (!writer.begin(FileName) || !writer.write(&written, sizeof written))
        invalidWrite(writer, backup);
    for (std::int32_t i = 0; i < DRSEntryCount; ++i) {
        const TWAVStream& entry = *sounds[static_cast<std::size_t>(i)];
        mapInPages(entry.Memory(), static_cast<std::size_t>(entry.Size()));
        if (!writer.write(entry.Memory(), static_cast<std::size_t>(entry.Size())))
            invalidWrite(writer, backup);
        releaseMappedPages(entry.Memory(), static_cast<std::size_t>(entry.Size()));
        progress(i);
    }
    if (beforeRename)
        beforeRename();
    if (!writer.commit())
        invalidWrite(writer, backup);
    if (keepOpen)
        *keepOpen = writer.release();
}

void TDRSObject::progress(std::int32_t Index)
{
    if (OnProgress)
        OnProgress(this, Index);
}
