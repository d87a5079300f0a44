// The page's pictures show what the flags say: a tone's spectrogram is brightest at its
// frequency, an offset sound lies off the drawn zero line, clipping is marked, a quiet sound is
// drawn louder and says so, and every bar of the chart is a link that names its entry.

#include "report/LoudnessChart.h"
#include "report/Spectrogram.h"
#include "report/Waveform.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <regex>

using namespace fixtures;

namespace {

class PicturesTest : public ::testing::Test {
protected:
    // The signal as a 16-bit PCM WAV image.
    Bytes wavOf(const Signal& signal)
    {
        const std::string path = dir.file("sound.wav");
        writeAudio(path, signal, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return readFile(path);
    }
    SoundMeasures measured(const Signal& signal)
    {
        const Bytes image = wavOf(signal);
        return *measureSound(image.data(), image.size(), 300);
    }
    static Signal offset(Signal signal, float by)
    {
        for (float& sample : signal.samples)
            sample += by;
        return signal;
    }
    // Louder by `gain`, flattened at full scale as a recording that clips is.
    static Signal clippedAt(Signal signal, float gain)
    {
        for (float& sample : signal.samples)
            sample = std::clamp(sample * gain, -1.0f, 1.0f);
        return signal;
    }
    TempDir dir;
};

TEST_F(PicturesTest, ATonesSpectrogramIsBrightestAtItsFrequency)
{
    for (double frequency : {440.0, 1000.0, 3000.0}) {
        SCOPED_TRACE(frequency);
        const Bytes image = wavOf(sine(8000, 1, 0.5, frequency, 0.5));
        const std::optional<Spectrogram> spectrogram = spectrogramOf(image.data(), image.size());
        ASSERT_TRUE(spectrogram);
        int brightest = 0;
        double most = -1;
        for (int row = 0; row < spectrogram->rows; ++row) {
            double sum = 0;
            for (int column = 0; column < spectrogram->columns; ++column)
                sum += spectrogram->at(row, column);
            if (sum > most) {
                most = sum;
                brightest = row;
            }
        }
        EXPECT_NEAR(spectrogram->frequencyOf(brightest), frequency, 8000.0 / 256);
        EXPECT_FALSE(spectrogramPng(*spectrogram).empty());
    }
}

TEST_F(PicturesTest, AnOffsetSoundLiesOffTheZeroLineAndClippingIsMarked)
{
    // A tone of 1 kHz at 8 kHz: every column of 300 holds more than a whole period.
    const SoundMeasures centred = measured(sine(8000, 1, 0.5, 1000, 0.3));
    const SoundMeasures offCentre = measured(offset(sine(8000, 1, 0.5, 1000, 0.3), 0.4f));
    for (std::size_t column = 0; column < 300; ++column) {
        EXPECT_GT(offCentre.envelope[0].low[column], 0.05f) << column;
        EXPECT_LT(centred.envelope[0].low[column], -0.2f) << column;
    }
    // In the picture: every column of the offset sound is drawn above the zero line (y 24).
    const std::string svg = waveformPicture(offCentre, "offset").svg.str();
    EXPECT_NE(svg.find("class=\"zero\""), std::string::npos);
    const std::regex stroke(R"(M\d+ (\d+)V(\d+))");
    int strokes = 0;
    for (auto match = std::sregex_iterator(svg.begin(), svg.end(), stroke); match != std::sregex_iterator(); ++match, ++strokes)
        EXPECT_LT(std::stoi((*match)[2]), 24);
    EXPECT_EQ(strokes, 300);
    EXPECT_EQ(svg.find("class=\"clipped\""), std::string::npos);

    const SoundMeasures clipped = measured(clippedAt(sine(8000, 1, 0.5, 200, 0.9), 1.5f));
    EXPECT_GT(clipped.clippedSamples, 0);
    EXPECT_NE(waveformPicture(clipped, "clipped").svg.str().find("class=\"clipped\""), std::string::npos);
}

TEST_F(PicturesTest, AQuietSoundIsDrawnLouderAndSaysSo)
{
    EXPECT_EQ(waveformPicture(measured(sine(8000, 1, 0.3, 300, 0.5)), "loud").drawnAs, "");
    EXPECT_EQ(waveformPicture(measured(sine(8000, 1, 0.3, 300, 0.008)), "quiet").drawnAs, "drawn 30 dB louder");
    EXPECT_EQ(waveformPicture(measured(sine(8000, 1, 0.3, 300, 0.0)), "silence").drawnAs, "silent");
    EXPECT_EQ(drawingGain(std::pow(10, -42 / 20.0)), 30);
    EXPECT_EQ(drawingGain(0.2), 0);
}

TEST(LoudnessChartTest, EveryBarIsALinkThatNamesItsEntry)
{
    const std::vector<LoudnessBar> bars = {{0, -20.0}, {1, -21.0}, {2, std::nullopt}, {3, -40.0, true, -22.0}};
    const std::string svg = loudnessChart(bars, -21.0, 6).str();
    for (const char* shown : {"<a href=\"#entry-000\" aria-label=\"Entry 000: -20.0 LUFS\">",
                              "<a href=\"#entry-003\" aria-label=\"Entry 003: -40.0 LUFS, was -22.0 LUFS, far from the median\">",
                              "class=\"sign\"", "class=\"was\"", "class=\"median\"", ">-70</text>", ">LUFS</text>"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;
    EXPECT_EQ(svg.find("#entry-002"), std::string::npos) << "no bar for an entry without a loudness";
}

} // namespace
