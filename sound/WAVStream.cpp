#include "sound/WAVStream.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/SoundOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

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

    sampleRateText = std::to_string(header.SampleRate / 1000) + " kHz";
    formatTagText = header.FormatTag == 1 ? "PCM" : "UNKNOWN";
    headerLengthText = std::to_string(header.FmtLength) + " bytes";
    std::int32_t thousands = size / 1000;
    sizeText = thousands != 0 ? std::to_string(thousands) + " KB" : std::to_string(size) + " bytes";
    channels = header.ChannelCount;
}

void TWAVStream::Play() const
{
    if (size <= 0 || !memory)
        throw Exception("Invalid WAV file.");
    // Bytes the sound output cannot play are played as nothing; a line on standard error says why.
    if (std::string whyNot = playWAVImage(memory, static_cast<std::size_t>(size)); !whyNot.empty())
        std::fprintf(stderr, "Sound not played: %s\n", whyNot.c_str());
}

void TWAVStream::LoadFromWAVFile(const std::string& FileName)
{
    if (!IsRIFFFile(FileName))
        throw Exception("Invalid WAV file.");
    // Everything is read into a new block first, so that a failure leaves the entry as it was;
    // the bytes read are tested once more, as the file may have changed in between.
    FileImage file = readWholeFile(FileName, FileAccess::Read, std::numeric_limits<std::int32_t>::max());
    switch (file.failure) {
    case ReadFailure::None:
        break;
    case ReadFailure::NotRegular:
        throw Exception("Cannot open file " + FileName + ": " + file.reason, file.reason);
    case ReadFailure::TooLarge:
    case ReadFailure::NoMemory:
        throw Exception("Out of memory while expanding memory stream", file.reason);
    case ReadFailure::ReadError:
        throw Exception("Stream read error", file.reason);
    default:
        throw Exception("Cannot open file " + FileName, file.reason);
    }
    LoadFromWAVImage(std::move(file.bytes), static_cast<std::int32_t>(file.size), FileName);
}

void TWAVStream::LoadFromWAVImage(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name)
{
    if (Size < 4 || std::memcmp(Image.get(), "RIFF", 4) != 0)
        throw Exception("Invalid WAV file.");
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
