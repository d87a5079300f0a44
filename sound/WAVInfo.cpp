/*
 * Reads what a WAV image says about itself by walking its RIFF chunks. inspectWAV checks the RIFF
 * and WAVE marks, then goes from chunk to chunk and keeps the first fmt and the first data chunk;
 * readFmt decodes the format and checks its numbers against each other. Faults are collected as
 * messages instead of being thrown, so the caller still gets whatever could be read. The WAVInfo
 * methods derive names and durations from the stored fields.
 */
#include "sound/WAVInfo.h"

#include "platform/PrintableText.h"
#include "sound/WAVStream.h"

#include <cstring>

namespace {

// The fourth byte is widened before its shift, as a value of 0x80 or more shifted by 24 does not
// fit a signed int.
std::uint32_t le32(const std::uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t(at[3]) << 24; }
std::uint16_t le16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

constexpr std::size_t ChunkHeader = 8;
constexpr std::size_t PlainFmtLength = 16;
// An extensible fmt chunk: the plain 16 bytes, the extension's size, valid bits, channel mask and
// the sub-format, whose first two bytes are the format tag it stands for.
constexpr std::size_t ExtensibleFmtLength = 40;
constexpr std::uint16_t ExtensibleTag = 0xFFFE;

// The formats people know by name.
std::string tagName(std::uint16_t tag)
{
    switch (tag) {
    case 1:
        return "PCM";
    case 2:
        return "ADPCM";
    case 3:
        return "float";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    case 0x11:
        return "IMA ADPCM";
    case 0x31:
        return "GSM 6.10";
    case 0x55:
        return "MP3";
    default:
        return {};
    }
}

// The caller must have checked that `length` bytes lie at `body`. A chunk under 16 bytes leaves
// the format fields at 0 and only adds a problem.
void readFmt(WAVInfo& info, const std::uint8_t* body, std::uint32_t length)
{
    info.hasFmt = true;
    info.fmtLength = length;
    if (length < PlainFmtLength) {
        info.problems.push_back("the fmt chunk is " + std::to_string(length) + " bytes, shorter than 16");
        return;
    }
    info.formatTag = le16(body);
    info.channels = le16(body + 2);
    info.sampleRate = le32(body + 4);
    info.byteRate = le32(body + 8);
    info.blockAlign = le16(body + 12);
    info.bitsPerSample = le16(body + 14);
    if (info.formatTag == ExtensibleTag && length >= ExtensibleFmtLength)
        info.subFormat = le16(body + 24);
    if (info.channels == 0)
        info.problems.push_back("the fmt chunk gives no channels");
    if (info.sampleRate == 0)
        info.problems.push_back("the fmt chunk gives a sample rate of 0");
    if (!info.isPCM())
        return; // compressed formats have block sizes of their own
    // Bits are rounded up to whole bytes: 12-bit stereo takes 2 * 2 = 4 bytes a frame.
    std::uint32_t frameBytes = info.channels * ((info.bitsPerSample + 7u) / 8u);
    // The byte rate is judged only when the block align is right, so one wrong frame size gives
    // one message.
    if (info.blockAlign != frameBytes)
        info.problems.push_back("block align " + std::to_string(info.blockAlign) + " should be " + std::to_string(frameBytes));
    else if (info.byteRate != info.sampleRate * frameBytes)
        info.problems.push_back("byte rate " + std::to_string(info.byteRate) + " should be " +
                                std::to_string(info.sampleRate * frameBytes));
}

} // namespace

double WAVInfo::durationSeconds() const
{
    return hasData && byteRate ? static_cast<double>(dataSize) / byteRate : 0.0;
}

double WAVInfo::playableSeconds() const
{
    return hasData && byteRate ? static_cast<double>(dataPresent) / byteRate : 0.0;
}

bool WAVInfo::hasFormat() const { return hasFmt && fmtLength >= PlainFmtLength; }

std::string WAVInfo::formatName() const
{
    if (!hasFormat())
        return "-";
    return isPCM() ? std::string("PCM") : std::to_string(formatTag);
}

std::uint64_t WAVInfo::durationMilliseconds() const
{
    // Half the divisor is added to round: 2000 bytes at 3000 a second are 666.67 ms and give 667.
    // The product needs 64 bits, as a data size above about 4 MB times 1000 passes 32.
    return hasData && byteRate ? (std::uint64_t(dataSize) * 1000 + byteRate / 2) / byteRate : 0;
}

std::string WAVInfo::formatText() const
{
    if (!hasFormat())
        return "no format";
    std::string name = tagName(formatTag);
    if (formatTag == ExtensibleTag)
        name = "extensible" + (tagName(subFormat).empty() ? "" : " " + tagName(subFormat));
    // Float becomes "float (format 3)", while a tag without a name, such as 80, becomes "format
    // 80".
    if (!isPCM())
        name += (name.empty() ? "format " : " (format ") + std::to_string(formatTag) + (name.empty() ? "" : ")");
    const std::string bits = bitsPerSample ? std::to_string(bitsPerSample) + "-bit " : "";
    return std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + (channels == 1 ? " channel, " : " channels, ") +
           bits + name;
}

bool WAVInfo::sameFormatAs(const WAVInfo& other) const
{
    return sampleRate == other.sampleRate && channels == other.channels && bitsPerSample == other.bitsPerSample;
}

WAVInfo inspectWAV(const TWAVStream& entry)
{
    return inspectWAV(entry.Memory(), static_cast<std::size_t>(entry.Size()));
}

WAVInfo inspectWAV(const std::uint8_t* image, std::size_t size)
{
    WAVInfo info;
    // The size is tested first, so that both compares and the RIFF size stay within the 12 bytes
    // they need.
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0) {
        info.problems.push_back("not a RIFF file");
        return info;
    }
    if (std::memcmp(image + 8, "WAVE", 4) != 0) {
        info.problems.push_back("a RIFF file, but not of the WAVE form");
        return info;
    }
    info.riffWave = true;
    // The RIFF size leaves out its own 8-byte header, so a file of 44 bytes should give 36 there.
    // The sum is made in 64 bits and cannot wrap.
    std::uint64_t riffEnd = std::uint64_t(le32(image + 4)) + ChunkHeader;
    if (riffEnd != size)
        info.problems.push_back("the RIFF header gives " + std::to_string(riffEnd) + " bytes, the file has " + std::to_string(size));

    // Chunks follow one another, each padded to an even length.
    std::size_t at = 12;
    while (at + ChunkHeader <= size) {
        // A chunk id is four bytes of the file: escaped, so that a message never carries control bytes.
        const std::string id = printableText(std::string_view(reinterpret_cast<const char*>(image + at), 4));
        const std::uint32_t length = le32(image + at + 4);
        const std::size_t body = at + ChunkHeader;
        // The loop condition keeps `body` within `size`, so this subtraction cannot wrap; adding
        // `length` to `body` could where size_t has 32 bits.
        if (length > size - body) {
            info.problems.push_back("the " + id + " chunk runs " + std::to_string(length - (size - body)) + " bytes past the end");
            // A data chunk cut short still counts: dataSize keeps the claim and dataPresent what
            // is there. A fmt chunk cut short is not read at all.
            if (id == "data" && !info.hasData) {
                info.hasData = true;
                info.dataOffset = body;
                info.dataSize = length;
                info.dataPresent = static_cast<std::uint32_t>(size - body);
            }
            break;
        }
        if (id == "fmt " && !info.hasFmt) {
            info.fmtOffset = body;
            readFmt(info, image + body, length);
        }
        else if (id == "data" && !info.hasData) {
            info.hasData = true;
            info.dataOffset = body;
            info.dataSize = info.dataPresent = length;
        }
        // A chunk of 5 bytes moves on by 6. The pad may carry `at` one past the end, which ends
        // the loop.
        at = body + length + (length & 1);
    }
    if (!info.hasFmt)
        info.problems.push_back("no fmt chunk");
    if (!info.hasData)
        info.problems.push_back("no data chunk");
    else if (info.isPCM() && info.blockAlign && info.dataSize % info.blockAlign != 0)
        info.problems.push_back("the data chunk holds a partial frame");
    return info;
}
