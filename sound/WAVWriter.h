#pragma once

#include <cstdint>
#include <vector>

// What a WAV header says about its samples. The defaults make a plain PCM header, with the
// 16-byte fmt chunk.
struct WAVFormat {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 16;
    std::uint32_t fmtLength = 16; // bytes past the 16 the fields take are zeros
};

// The fmt chunk, its header included.
std::vector<std::uint8_t> wavFmtChunk(const WAVFormat& format);

// The RIFF WAVE header for `dataSize` bytes of samples: "RIFF", "WAVE", the fmt chunk and the
// data chunk's header; the samples follow it. An odd data size is padded by one byte after the
// samples, which the RIFF size counts.
std::vector<std::uint8_t> wavHeader(const WAVFormat& format, std::uint32_t dataSize);

// The same with a fmt chunk of `fmtLength` bytes as another file has it (an extensible one, with
// its channel mask), copied as it is.
std::vector<std::uint8_t> wavHeader(const std::uint8_t* fmtBody, std::uint32_t fmtLength, std::uint32_t dataSize);
