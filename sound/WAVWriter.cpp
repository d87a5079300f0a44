/*
 * Builds the header bytes that go before a WAV file's samples. Both forms of wavHeader make a fmt
 * chunk, one from fields and one from a copied body, and pass it to headerAround, which adds the
 * RIFF header before it and the data chunk's header after it.
 */
#include "sound/WAVWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Fills bytes already in place, little-endian, from the start.
class Filler {
public:
    // Holds a reference and checks no bounds: the vector must have its full size before the first
    // write.
    explicit Filler(std::vector<std::uint8_t>& bytes) : bytes(bytes) {}
    void u16(std::uint32_t value)
    {
        bytes[at++] = static_cast<std::uint8_t>(value);
        bytes[at++] = static_cast<std::uint8_t>(value >> 8);
    }
    void u32(std::uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void tag(const char* text) { put(text, 4); }
    void put(const void* data, std::size_t size)
    {
        std::memcpy(bytes.data() + at, data, size);
        at += size;
    }

private:
    std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

constexpr std::size_t ChunkHeader = 8;

} // namespace

std::vector<std::uint8_t> wavFmtChunk(const WAVFormat& format)
{
    const std::uint32_t blockAlign = format.channels * ((format.bitsPerSample + 7u) / 8u);
    // At least 16 body bytes are set aside, as the fields below are written whatever fmtLength
    // says; the resize at the end cuts back to a shorter length.
    std::vector<std::uint8_t> out(ChunkHeader + std::max<std::uint32_t>(format.fmtLength, 16), 0);
    Filler fill(out);
    fill.tag("fmt ");
    fill.u32(format.fmtLength);
    fill.u16(format.formatTag);
    fill.u16(format.channels);
    fill.u32(format.sampleRate);
    fill.u32(format.sampleRate * blockAlign);
    fill.u16(blockAlign);
    fill.u16(format.bitsPerSample);
    out.resize(ChunkHeader + format.fmtLength);
    return out;
}

namespace {

std::vector<std::uint8_t> headerAround(const std::vector<std::uint8_t>& fmt, std::uint32_t dataSize)
{
    std::vector<std::uint8_t> out(12 + fmt.size() + ChunkHeader);
    Filler fill(out);
    fill.tag("RIFF");
    // A plain header has 44 bytes, so 5 bytes of samples give 36 + 5 + 1 = 42.
    fill.u32(static_cast<std::uint32_t>(out.size() - ChunkHeader) + dataSize + (dataSize & 1));
    fill.tag("WAVE");
    fill.put(fmt.data(), fmt.size());
    fill.tag("data");
    fill.u32(dataSize);
    return out;
}

} // namespace

std::vector<std::uint8_t> wavHeader(const WAVFormat& format, std::uint32_t dataSize)
{
    return headerAround(wavFmtChunk(format), dataSize);
}

std::vector<std::uint8_t> wavHeader(const std::uint8_t* fmtBody, std::uint32_t fmtLength, std::uint32_t dataSize)
{
    // An odd body gets a zero pad byte, which the length field does not count.
    std::vector<std::uint8_t> fmt(ChunkHeader + fmtLength + (fmtLength & 1), 0);
    Filler fill(fmt);
    fill.tag("fmt ");
    fill.u32(fmtLength);
    fill.put(fmtBody, fmtLength);
    return headerAround(fmt, dataSize);
}
