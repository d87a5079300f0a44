// The sound service in process, table by table: which formats the loudness meter measures, that a
// loudness match and a page's measures decode alike, and how a conversion mixes channels.

#include "convert/Convert.h"
#include "convert/Loudness.h"
#include "convert/SoundMeasures.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <random>

using namespace fixtures;

namespace {

TEST(SoundService, TheMeterSaysWhichFormatsItCannotMeasure)
{
    const std::tuple<int, int, std::optional<std::string>> cases[] = {
        {1, 22050, std::nullopt},
        {64, 8000, std::nullopt},
        {1, 4000, std::nullopt},
        {65, 8000, "the loudness meter measures 1 to 64 channels, not 65"},
        {1, 3999, "the loudness meter measures 4000 Hz to 2822400 Hz, not 3999 Hz"},
        {2, 3000000, "the loudness meter measures 4000 Hz to 2822400 Hz, not 3000000 Hz"},
    };
    for (const auto& [channels, rate, why] : cases)
        EXPECT_EQ(unmeasurableFormat(channels, rate), why) << channels << " channels, " << rate << " Hz";
}

// A loudness target, which --match-loudness and fix measure, and the judge's measures give one
// loudness for every PCM sample size and for floats.
TEST(SoundService, AMatchAndThePageMeasureEverySampleSizeAlike)
{
    TempDir dir;
    const Signal tone = sine(22050, 2, 0.9, 500, 0.3);
    for (int format : {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT}) {
        SCOPED_TRACE(format);
        const std::string file = dir.file("tone.wav");
        writeAudio(file, tone, SF_FORMAT_WAV | format);
        const Bytes wav = readFile(file);
        const double target = referenceLoudness({wav.data(), wav.size(), "the tone"});
        const std::optional<SoundMeasures> page = measureSound(wav.data(), wav.size(), 0);
        ASSERT_TRUE(page && page->loudness);
        EXPECT_NEAR(target, *page->loudness, 0.005);
        EXPECT_NEAR(*page->loudness, integratedLoudness(tone), format == SF_FORMAT_PCM_U8 ? 0.3 : 0.05);
        EXPECT_TRUE(page->envelope.empty()) << "no columns, no envelope";
    }
}

// Down-mixing averages each source channel into the one of its place in turn; up-mixing repeats
// the source's channels.
TEST(SoundService, AConversionMixesEveryChannelIntoOneOfItsPlace)
{
    struct Case {
        int from, to, toned; // the source channel that carries the tone
        std::vector<double> levels; // of each target channel, in dB against the tone's own
    };
    const double third = 20 * std::log10(1.0 / 3), half = 20 * std::log10(0.5);
    const Case cases[] = {
        {2, 1, 1, {half}},
        {6, 2, 5, {-200, third}},
        {6, 2, 2, {third, -200}},
        {1, 2, 0, {0, 0}},
        {3, 2, 2, {half, -200}},
    };
    TempDir dir;
    const Signal tone = sine(22050, 1, 0.5, 700, 0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Signal source {22050, c.from, {}};
        for (float sample : tone.samples)
            for (int channel = 0; channel < c.from; ++channel)
                source.samples.push_back(channel == c.toned ? sample : 0.0f);
        const std::string file = dir.file("source.wav");
        writeAudio(file, source, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const ConvertedAudio converted = convertAudioFile(file, {22050, c.to, 32});
        const std::string result = dir.file("result.wav");
        writeFile(result, converted.wav);
        const Signal mixed = readAudio(result);
        ASSERT_EQ(mixed.channels, c.to);
        for (int channel = 0; channel < c.to; ++channel) {
            const double level = levelDecibels(mixed, channel) - levelDecibels(tone, 0);
            if (c.levels[std::size_t(channel)] < -100)
                EXPECT_LT(level, -100) << "channel " << channel;
            else
                EXPECT_NEAR(level, c.levels[std::size_t(channel)], 0.05) << "channel " << channel;
        }
    }
}

// A page's waveform: each column holds the lowest and highest sample of each channel over the
// frames that fall in it, for any number of channels and a length no number of columns divides.
TEST(SoundService, EachColumnOfTheEnvelopeHoldsItsLowestAndHighestSample)
{
    TempDir dir;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-0.9f, 0.9f);
    for (int channels : {1, 2, 3, 4}) {
        SCOPED_TRACE(channels);
        Signal noise {.rate = 8000, .channels = channels, .samples = {}};
        noise.samples.resize(std::size_t(channels) * 10007);
        for (float& sample : noise.samples)
            sample = any(random);
        const Bytes wav = audioImage(noise, SF_FORMAT_WAV | SF_FORMAT_FLOAT, dir.path());
        const Signal read = readAudioImage(wav, dir.path());
        constexpr std::size_t Columns = 37;
        const std::optional<SoundMeasures> measures = measureSound(wav.data(), wav.size(), int(Columns));
        ASSERT_TRUE(measures);
        ASSERT_EQ(measures->envelope.size(), std::size_t(channels));
        // Frame f falls in column f × columns / frames.
        std::vector<std::vector<float>> lows(std::size_t(channels), std::vector<float>(Columns, 1)),
            highs(std::size_t(channels), std::vector<float>(Columns, -1));
        for (std::size_t f = 0; f < read.frames(); ++f)
            for (std::size_t c = 0; c < std::size_t(channels); ++c) {
                const float sample = read.samples[f * std::size_t(channels) + c];
                const std::size_t column = f * Columns / read.frames();
                lows[c][column] = std::min(lows[c][column], sample);
                highs[c][column] = std::max(highs[c][column], sample);
            }
        for (std::size_t c = 0; c < std::size_t(channels); ++c) {
            EXPECT_EQ(measures->envelope[c].low, lows[c]) << "channel " << c;
            EXPECT_EQ(measures->envelope[c].high, highs[c]) << "channel " << c;
        }
    }
}

} // namespace
