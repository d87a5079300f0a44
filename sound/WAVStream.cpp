/*
 * Keeps one sound as a WAV image, either viewed in bytes owned elsewhere or held in a block of its
 * own. The load and restore methods end in hold, which swaps the bytes, has ParseHeader remake the
 * display texts and raises OnChange last, when the new state is complete. The two load methods
 * test for the RIFF mark and throw before hold is reached, so a refused sound changes nothing;
 * RestoreImage takes the bytes untested.
 */
#include "sound/WAVStream.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/SoundOutput.h"
#include "sound/FileKind.h"

#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

// The base is built before the member, so `kind` is still whole while the message uses it and is
// moved out only afterwards. A given reason takes the place of one made from the kind.
InvalidWAVFile::InvalidWAVFile(std::string file, std::string kind, std::string reason)
    : Exception("Invalid WAV file.",
                !reason.empty() ? std::move(reason)
                : kind.empty()  ? std::string("it does not begin with RIFF")
                                : "it is " + kind + ", not a WAV file",
                std::move(file)),
      what(std::move(kind))
{
}

TWAVStream::TWAVStream(const std::uint8_t* Memory, std::int32_t Size, std::string Name)
    : memory(Memory), size(Size), sourceFile(std::move(Name))
{
    ParseHeader();
}

void TWAVStream::ParseHeader()
{
    // An entry shorter than the header has no header to read: it shows neutral texts, and no
    // read passes its end.
    TWAVHeader header {};
    if (memory && size >= static_cast<std::int32_t>(sizeof header))
        std::memcpy(&header, memory, sizeof header);

    // Whole division drops the rest: 22050 Hz shows as 22 kHz.
    sampleRateText = std::to_string(header.SampleRate / 1000) + " kHz";
    formatTagText = header.FormatTag == 1 ? "PCM" : "UNKNOWN";
    headerLengthText = std::to_string(header.FmtLength) + " bytes";
    // 999 bytes show as "999 bytes", 1999 as "1 KB".
    std::int32_t thousands = size / 1000;
    sizeText = thousands != 0 ? std::to_string(thousands) + " KB" : std::to_string(size) + " bytes";
    channels = header.ChannelCount;
}

std::string TWAVStream::Play() const
{
    if (size <= 0 || !memory)
        throw InvalidWAVFile();
    return playWAVImage(memory, static_cast<std::size_t>(size));
}

void TWAVStream::LoadFromWAVFile(const std::string& FileName)
{
    bool riff = false;
    try {
        riff = IsRIFFFile(FileName);
    } catch (const Exception& failure) {
        // Thrown again with the same words, so that the failure carries the file's name.
        throw Exception(failure.what(), failure.reason(), FileName);
    }
    if (!riff)
        throw InvalidWAVFile(FileName, KindOfFile(FileName));
    // Everything is read into a new block first, so that a failure leaves the entry as it was;
    // the bytes read are tested once more, as the file may have changed in between.
    FileImage file = readWholeFile(FileName, FileAccess::Read, std::numeric_limits<std::int32_t>::max());
    switch (file.failure) {
    case ReadFailure::None:
        break;
    case ReadFailure::NotRegular:
        throw Exception("Cannot open file " + FileName + ": " + file.reason, file.reason, FileName);
    case ReadFailure::TooLarge:
    case ReadFailure::NoMemory:
        throw Exception("Out of memory while expanding memory stream", file.reason, FileName);
    case ReadFailure::ReadError:
        throw Exception("Stream read error", file.reason, FileName);
    default:
        throw Exception("Cannot open file " + FileName, file.reason, FileName);
    }
    if (file.size < 4 || std::memcmp(file.bytes.get(), "RIFF", 4) != 0)
        throw InvalidWAVFile(FileName, fileKindOf(file.bytes.get(), static_cast<std::size_t>(file.size)));
    // The read was capped at the largest int32, so this cast loses nothing.
    hold(std::move(file.bytes), static_cast<std::int32_t>(file.size), FileName);
}

void TWAVStream::LoadFromWAVImage(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name)
{
    // The size is tested first, so that an image shorter than the mark is not read.
    if (Size < 4 || std::memcmp(Image.get(), "RIFF", 4) != 0)
        throw InvalidWAVFile();
    hold(std::move(Image), Size, Name);
}

void TWAVStream::RestoreImage(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name)
{
    hold(std::move(Image), Size, Name);
}

void TWAVStream::hold(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name)
{
    // This gives up the entry's share of an earlier block; bytes it only viewed stay with their
    // owner. Both `memory` and `size` must be set before ParseHeader, which reads them.
    owned = std::move(Image);
    memory = owned.get();
    size = Size;
    sourceFile = Name;
    offset = 0;
    ParseHeader();
    Changed();
}

void TWAVStream::SetDescription(const std::string& Text)
{
    description = Text;
    Changed();
}

std::string TWAVStream::KindOfFile(const std::string& FileName)
{
    FileHandle file = openInputFile(FileName);
    std::uint8_t start[FileKindBytes];
    // A failed read gives -1 and an empty file 0; both answer with no kind.
    const ssize_t got = ::pread(file.descriptor(), start, sizeof start, 0);
    return got > 0 ? fileKindOf(start, static_cast<std::size_t>(got)) : std::string();
}

bool TWAVStream::IsRIFFFile(const std::string& FileName)
{
    // Never blocks: a FIFO or device is refused at once instead of waiting for a writer.
    FileHandle file = openInputFile(FileName);
    char signature[4];
    return ::pread(file.descriptor(), signature, sizeof signature, 0) == 4 && std::memcmp(signature, "RIFF", 4) == 0;
}

void TWAVStream::Changed()
{
    if (OnChange)
        OnChange(this);
}
