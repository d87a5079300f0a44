#pragma once

#include "platform/Files.h"
#include "platform/Object.h"
#include "sound/WAVStream.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

constexpr std::int32_t DRSEntryCount = 144;
// An archive's offsets and sizes are 32 bits: no archive is larger.
constexpr std::int64_t LargestArchive = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t DRSDirectoryOffset = 76;
constexpr std::int32_t DRSHeaderSize = 1804;
constexpr std::int32_t DRSFirstId = 5000;

static_assert(std::endian::native == std::endian::little,
              "the header is read and written as it lies in memory");

// One 12-byte directory record.
struct TDRSEntry {
    std::int32_t Id;
    std::int32_t Offset;
    std::int32_t Size;
};

// The header block, byte for byte as in the file: opaque preamble, then the directory.
struct TDRSHeader {
    std::uint8_t Preamble[DRSDirectoryOffset];
    TDRSEntry Directory[DRSEntryCount];
};
static_assert(sizeof(TDRSEntry) == 12 && sizeof(TDRSHeader) == DRSHeaderSize,
              "the header must match the file layout");

using TDRSProgressEvent = std::function<void(TObject* Sender, std::int32_t Index)>;

// The sound archive: one DRS file read whole into memory and held open and locked while it is
// loaded, presented as 144 entries that view the image.
class TDRSObject : public TObject {
public:
    TDRSObject() = default;
    TDRSObject(const TDRSObject&) = delete;
    TDRSObject& operator=(const TDRSObject&) = delete;
    ~TDRSObject() override;

    // How Open and OpenReadOnly take the file in: read whole (the default), or mapped, so that
    // only the pages used are read, for a process that ends soon after (see FileLoading).
    void setLoading(FileLoading how) { loading = how; }
    void Open(const std::string& FileName);
    // Loads an archive with the same checks as Open, but for reading only: no editor lock is
    // taken, so this works while an editor holds the file, and Save is refused.
    void OpenReadOnly(const std::string& FileName);
    // Loads an archive with every check that Open makes for an edit (the right to read and write
    // the file, another editor's lock), but takes no lock, and Save is refused: a dry run fails
    // where the edit would, and stands in nobody's way.
    void OpenForTrial(const std::string& FileName);
    // Offers to save a changed archive, then releases everything.
    void Close();
    void Save();
    // Saves in place, keeping the file it replaces as BackupFileName (replacing an older one) in
    // the same step: whatever stops the save, the archive's name holds the old file or the new
    // one, and the backup is whole.
    void Save(const std::string& BackupFileName);
    void SaveAs(const std::string& FileName);
    // Saves as FileName, a file that the caller holds locked through `held`, as an editor holds
    // its archive: written whole as Save writes, and `held` then holds the new file, locked.
    // `beforeRename`, where given, runs once the new file is written, before it takes the name;
    // what it raises stops the save with FileName as it was.
    void SaveOver(const std::string& FileName, FileHandle& held, const std::function<void()>& beforeRename = {});
    // Every check that Save (keeping that backup) and SaveAs make before they write anything:
    // each raises the failure the save would raise, and writes nothing.
    void CheckSave(const std::string& BackupFileName = {}) const;
    void CheckSaveAs(const std::string& FileName) const;
    // Sets the directory to the canonical layout of the entries' current sizes.
    void RebuildDirectory();

    // The entry of that index, 0 to 143; another index is an error.
    TWAVStream* Sounds(std::int32_t Index) const;
    bool Active() const { return active; }
    // Loaded for reading only or on trial: Save is refused.
    bool ReadOnly() const { return active && access != FileAccess::Edit; }
    bool Modified() const { return modified; }
    const TDRSHeader& Header() const { return header; }
    // The file held, links followed: where Save writes; empty while inactive.
    const std::string& Path() const { return filePath; }
    // The file as it was loaded, and its size; nothing and 0 while inactive.
    const std::uint8_t* Image() const { return image.get(); }
    std::int32_t ImageSize() const { return imageSize; }

    TNotifyEvent OnChange;
    TNotifyEvent OnModified;
    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;
    TDRSProgressEvent OnProgress;

private:
    // Connected to every entry's OnChange by Open.
    void EntryChanged(TObject* Sender);
    void load(const std::string& FileName, FileAccess how);
    void requireActive() const;
    void requireSavableInPlace(FileAccess needed) const;
    // The header as written: the directory describes the entries as they will lie.
    TDRSHeader writtenHeader() const;
    void WriteTo(const std::string& FileName, FileHandle* keepOpen, const std::string& backup = {},
                 const std::function<void()>& beforeRename = {});
    std::array<std::int32_t, DRSEntryCount> entrySizes() const;
    void progress(std::int32_t Index);

    std::shared_ptr<std::uint8_t[]> image;
    std::int32_t imageSize = 0;
    FileHandle fileHandle;
    std::string filePath; // the held file, links followed: where Save writes
    std::array<std::unique_ptr<TWAVStream>, DRSEntryCount> sounds;
    TDRSHeader header {};
    bool active = false;
    bool modified = false;
    FileAccess access = FileAccess::Read;
    FileLoading loading = FileLoading::Read;
};
