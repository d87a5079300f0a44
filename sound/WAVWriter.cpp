#include "sound/WAVWriter.h"

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

} // namespace

std::vector<std::uint8_t> pcmWAVHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint16_t bitsPerSample,
                                       std::uint32_t dataSize)
{
    const std::uint32_t blockAlign = channels * ((bitsPerSample + 7u) / 8u);
    std::vector<std::uint8_t> out;
    out.reserve(44);
    putTag(out, "RIFF");
    put32(out, 36 + dataSize + (dataSize & 1));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, sampleRate);
    put32(out, sampleRate * blockAlign);
    put16(out, blockAlign);
    put16(out, bitsPerSample);
    putTag(out, "data");
    put32(out, dataSize);
    return out;
}
