#pragma once

#include <cstdint>
#include <vector>

// The plain RIFF WAVE header for PCM samples: "RIFF", "WAVE", a 16-byte fmt chunk and the data
// chunk's header, 44 bytes in all; the samples follow it. An odd data size is padded by one byte
// after the samples, which the RIFF size already counts.
std::vector<std::uint8_t> pcmWAVHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint16_t bitsPerSample,
                                       std::uint32_t dataSize);
