#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TWAVStream;

// What a WAV image says about itself, read by walking its chunks: the format, where the samples
// lie, and everything that keeps it from being a well-formed WAV file. Unlike the entry's summary
// texts, which read fixed offsets, this finds the fmt and data chunks wherever they are, and never
// reads past the image.
struct WAVInfo {
    bool riffWave = false; // "RIFF" ... "WAVE"
    bool hasFmt = false;
    bool hasData = false;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t fmtLength = 0;
    std::size_t fmtOffset = 0; // of the fmt chunk's body, from the start of the image
    // The format an extensible header (format 65534) holds, from its sub-format; 0 without one.
    std::uint16_t subFormat = 0;
    std::size_t dataOffset = 0; // of the samples, from the start of the image
    std::uint32_t dataSize = 0; // as the chunk header says; inside the image when well formed
    std::uint32_t dataPresent = 0; // as much of it as the image holds
    // One line per fault, empty for a well-formed file. A format other than PCM is no fault.
    std::vector<std::string> problems;

    bool wellFormed() const { return problems.empty(); }
    // The fmt chunk is there and long enough to say the format.
    bool hasFormat() const;
    bool isPCM() const { return formatTag == 1; }
    // A well-formed WAV file of PCM samples: what an entry should hold. An extensible header
    // (format 65534), floats or compressed formats are not.
    bool isPlainPCM() const { return wellFormed() && isPCM(); }
    // "PCM", the format tag in decimal, or "-" when there is no format.
    std::string formatName() const;
    // From the data chunk and the byte rate; 0 when either is missing.
    double durationSeconds() const;
    // The same for the samples the image holds: what plays, where the chunk claims more.
    double playableSeconds() const;
    // The same in milliseconds, rounded to the nearest.
    std::uint64_t durationMilliseconds() const;
    // "22050 Hz, 1 channel, 16-bit PCM", "22050 Hz, 1 channel, 32-bit float (format 3)": the format in
    // words, for messages, with the format tag after any format but PCM.
    std::string formatText() const;
    // True when rate, channels and bits per sample are the same.
    bool sameFormatAs(const WAVInfo& other) const;
};

WAVInfo inspectWAV(const std::uint8_t* image, std::size_t size);
// The same for the bytes an entry holds.
WAVInfo inspectWAV(const TWAVStream& entry);
