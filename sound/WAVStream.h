#pragma once

#include "platform/Exception.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

// The first 36 bytes of a WAV image, read at the fixed offsets of the canonical RIFF WAVE
// header (the fmt chunk directly after the 12-byte RIFF header). No chunk is searched for.
struct TWAVHeader {
    char ChunkId[4];
    std::uint32_t ChunkSize;
    char Format[4];
    char FmtChunkId[4];
    std::int32_t FmtLength;
    std::uint16_t FormatTag;
    std::uint16_t ChannelCount;
    std::int32_t SampleRate;
    std::uint32_t BytesPerSecond;
    std::uint16_t BlockAlign;
    std::uint16_t BitsPerSample;
};
static_assert(sizeof(TWAVHeader) == 36, "TWAVHeader must match the file layout");

// "Invalid WAV file.": bytes that are not a RIFF file, or an entry with nothing to play. A type
// of its own, so that a caller can tell it from a file that could not be read. For a file, the
// reason says what it is instead, where its first bytes tell ("it is an MP3 file, not a WAV file").
class InvalidWAVFile : public Exception {
public:
    InvalidWAVFile() : Exception("Invalid WAV file.") {}
    InvalidWAVFile(std::string file, std::string kind, std::string reason = {});
    // "an MP3 file"; empty when the bytes do not say.
    const std::string& kind() const { return what; }

private:
    std::string what;
};

// One sound: the complete image of a WAV file in memory, first as a view of bytes another
// object owns (the archive's image) and, once replaced from a WAV file, as its own copy.
class TWAVStream : public TObject {
public:
    // Views `Size` bytes at `Memory`, which the caller owns and keeps valid; nothing is copied.
    TWAVStream(const std::uint8_t* Memory, std::int32_t Size, std::string Name);

    const std::uint8_t* Memory() const { return memory; }
    std::int32_t Size() const { return size; }

    const std::string& SourceFile() const { return sourceFile; }
    const std::string& Description() const { return description; }
    std::int32_t Offset() const { return offset; }
    std::int32_t Channels() const { return channels; }
    const std::string& SampleRateText() const { return sampleRateText; }
    const std::string& HeaderLengthText() const { return headerLengthText; }
    const std::string& FormatTagText() const { return formatTagText; }
    const std::string& SizeText() const { return sizeText; }

    // Recomputes Channels and the summary texts from the current bytes.
    void ParseHeader();
    // Plays the bytes and returns when the sound has ended. Bytes the sound output cannot play
    // are played as nothing: the result says why, for the caller to tell; empty when played.
    std::string Play() const;
    // Replaces the bytes with the whole file, renames the entry after it and raises OnChange.
    // On any failure the entry stays exactly as it was, and the failure names the file.
    void LoadFromWAVFile(const std::string& FileName);
    // The same for a WAV image already in memory, such as a converted file: the entry takes
    // the bytes and is named `Name`. Bytes that do not begin with "RIFF" are refused.
    void LoadFromWAVImage(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name);
    // Takes bytes as they are, whatever they hold: an archive's own entry brought back whole, as
    // a patch made from that archive does. Otherwise as LoadFromWAVImage.
    void RestoreImage(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name);
    void SetDescription(const std::string& Text);
    // True when the file's first four bytes are "RIFF".
    static bool IsRIFFFile(const std::string& FileName);
    // What the file is by its first bytes ("an MP3 file"; see fileKindOf), empty when they do not say.
    static std::string KindOfFile(const std::string& FileName);

    TNotifyEvent OnChange;

private:
    void hold(std::shared_ptr<std::uint8_t[]> Image, std::int32_t Size, const std::string& Name);
    void Changed();

    const std::uint8_t* memory = nullptr;
    std::int32_t size = 0;
    std::shared_ptr<std::uint8_t[]> owned;

    std::string sourceFile;
    std::string description;
    std::int32_t offset = 0;
    std::int32_t channels = 0;
    std::string sampleRateText;
    std::string headerLengthText;
    std::string formatTagText;
    std::string sizeText;
};
