/*
 * Builds small WAV images in memory, some with single bytes altered or cut off, and checks what
 * inspectWAV reads from them. A well-formed image must give its format, the place and size of its
 * samples and its length. A faulty one must name its fault among the problems.
 */
#include "sound/WAVInfo.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

WAVInfo inspect(const Bytes& wav) { return inspectWAV(wav.data(), wav.size()); }

TEST(WAVInfo, FindsTheFormatAndTheSamplesWhereverTheChunksLie)
{
    // The file has 441 frames of 4 bytes, so 1764 data bytes, and 441 / 22050 gives 0.02 s. The
    // samples start after 12 bytes of RIFF header, 8 + 16 of fmt chunk and 8 of data chunk header,
    // 44 in all.
    WAVInfo plain = inspect(makeToneWav(22050, 2, 441));
    EXPECT_TRUE(plain.wellFormed());
    EXPECT_TRUE(plain.isPCM());
    EXPECT_EQ(plain.sampleRate, 22050u);
    EXPECT_EQ(plain.channels, 2);
    EXPECT_EQ(plain.bitsPerSample, 16);
    EXPECT_EQ(plain.dataOffset, 44u);
    EXPECT_EQ(plain.dataSize, 441u * 4);
    EXPECT_DOUBLE_EQ(plain.durationSeconds(), 0.02);
    EXPECT_EQ(plain.formatText(), "22050 Hz, 2 channels, 16-bit PCM");

    // A chunk before fmt and a longer fmt chunk move the samples.
    WAVInfo moved = inspect(makeWav({.fmtLength = 18, .samples = Bytes(6, 1), .chunkBeforeFmt = Bytes(10, 'x')}));
    EXPECT_TRUE(moved.wellFormed());
    // The extra chunk adds 8 + 10 bytes and the fmt chunk has 18 instead of 16, which puts the
    // samples at 64.
    EXPECT_EQ(moved.dataOffset, 12u + 8 + 10 + 8 + 18 + 8);
    EXPECT_EQ(moved.dataSize, 6u);
}

TEST(WAVInfo, NamesEachFormatInWordsWithItsTagAfterAnyButPCM)
{
    // An extensible header names what it holds in its sub-format, 24 bytes into the fmt chunk.
    auto extensible = [](std::uint8_t subFormat) {
        Bytes wav = makeWav({.formatTag = 0xFFFE, .bitsPerSample = 24, .fmtLength = 40});
        // The fmt contents start at 12 + 8, so this is byte 44 of the file; fmtLength 40 makes
        // room for it.
        wav[12 + 8 + 24] = subFormat;
        return wav;
    };
    const std::pair<Bytes, std::string> cases[] = {
        {makeWav({.bitsPerSample = 8}), "22050 Hz, 1 channel, 8-bit PCM"},
        {makeWav({.formatTag = 3, .bitsPerSample = 32}), "22050 Hz, 1 channel, 32-bit float (format 3)"},
        {extensible(1), "22050 Hz, 1 channel, 24-bit extensible PCM (format 65534)"},
        {extensible(3), "22050 Hz, 1 channel, 24-bit extensible float (format 65534)"},
        {makeWav({.formatTag = 0xFFFE, .bitsPerSample = 24}), "22050 Hz, 1 channel, 24-bit extensible (format 65534)"},
        {makeWav({.formatTag = 2, .bitsPerSample = 4}), "22050 Hz, 1 channel, 4-bit ADPCM (format 2)"},
        {makeWav({.formatTag = 0x55, .bitsPerSample = 0}), "22050 Hz, 1 channel, MP3 (format 85)"},
        {makeWav({.formatTag = 1234}), "22050 Hz, 1 channel, 16-bit format 1234"},
    };
    for (const auto& [wav, words] : cases)
        EXPECT_EQ(inspect(wav).formatText(), words);
}

TEST(WAVInfo, NamesWhatKeepsAFileFromBeingWellFormed)
{
    Bytes truncated = makeToneWav(8000, 1, 100);
    // The image has 44 + 200 bytes; its header still says 244 once 10 are cut.
    truncated.resize(truncated.size() - 10);
    Bytes longer = makeToneWav(8000, 1, 10);
    longer.push_back(0);
    Bytes badAlign = makeToneWav(8000, 1, 10);
    // Byte 32 is the low byte of the block align, which for one 16-bit channel is 2.
    badAlign[32] = 3;
    struct Case {
        const char* name;
        Bytes wav;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", {}, "not a RIFF file"},
        {"other form", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "a RIFF file, but not of the WAVE form"},
        {"truncated", truncated, "the RIFF header gives 244 bytes, the file has 234"},
        {"longer than its header", longer, "the RIFF header gives 64 bytes, the file has 65"},
        {"block align", badAlign, "block align 3 should be 2"},
        {"no data", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no fmt chunk"},
        {"partial frame", makeWav({.channels = 2, .samples = Bytes(6, 0)}), "the data chunk holds a partial frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVInfo info = inspect(c.wav);
        ASSERT_FALSE(info.wellFormed());
        // One fault can cause several problems, so the expected one may stand anywhere in the
        // list.
        EXPECT_NE(std::find(info.problems.begin(), info.problems.end(), c.problem), info.problems.end())
            << testing::PrintToString(info.problems);
    }
    EXPECT_EQ(inspect(truncated).problems.back(), "the data chunk runs 10 bytes past the end");
}

} // namespace
