#include "sound/WAVStream.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/SoundOutput.h"

#include <cstring>
#include <limits>
#include <new>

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
    playWAVImage(memory, static_cast<std::size_t>(size));
}

void TWAVStream::LoadFromWAVFile(const std::string& FileName)
{
    if (!IsRIFFFile(FileName))
        throw Exception("Invalid WAV file.");

    FileHandle file = openForReading(FileName);
    if (!file.isOpen())
        throw Exception("Cannot open file " + FileName);
    std::int64_t length = fileSize(file);
    if (length < 0)
        throw Exception("Stream read error");
    if (length > std::numeric_limits<std::int32_t>::max())
        throw Exception("Out of memory while expanding memory stream");

    // Read into a new buffer first, so that a failed read leaves the entry as it was.
    std::unique_ptr<std::uint8_t[]> copy;
    try {
        copy = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory while expanding memory stream");
    }
    if (readFully(file, copy.get(), static_cast<std::size_t>(length)) != length)
        throw Exception("Stream read error");

    owned = std::move(copy);
    memory = owned.get();
    size = static_cast<std::int32_t>(length);
    sourceFile = FileName;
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
    FileHandle file = openForReading(FileName);
    if (!file.isOpen())
        throw Exception("Cannot open file " + FileName);
    char signature[4];
    return readFully(file, signature, sizeof signature) == 4 && std::memcmp(signature, "RIFF", 4) == 0;
}

void TWAVStream::Changed()
{
    if (OnChange)
        OnChange(this);
}
