// The loudness meter against libebur128, called here apart from it: the test signals of EBU Tech
// 3341 and sounds like the project's, at the rates entries have, each within 0.01 LU.

#include "convert/Loudness.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace fixtures;

namespace {

// libebur128's loudness of the signal: integrated from 0.4 s, else of the whole sound as one
// window, its silent lead-in taken out of the mean.
double libraryLoudness(const Signal& signal)
{
    ebur128_state* state = ebur128_init(unsigned(signal.channels), unsigned(signal.rate), EBUR128_MODE_I);
    ebur128_add_frames_float(state, signal.samples.data(), signal.frames());
    double loudness = 0;
    if (double(signal.frames()) / signal.rate >= ShortestIntegrated) {
        ebur128_loudness_global(state, &loudness);
    } else {
        const auto rate = static_cast<unsigned long>(signal.rate);
        const unsigned long window = (signal.frames() * 1000 + rate - 1) / rate;
        ebur128_loudness_window(state, window, &loudness);
        loudness += 10 * std::log10(double(rate * window / 1000) / double(signal.frames()));
    }
    ebur128_destroy(&state);
    return loudness;
}

double meterLoudness(const Signal& signal)
{
    LoudnessMeter meter(signal.channels, signal.rate, false);
    for (std::size_t at = 0; at < signal.frames(); at += 1000) // in blocks, as sounds are read
        meter.add(signal.samples.data() + at * std::size_t(signal.channels), std::min<std::size_t>(1000, signal.frames() - at));
    return meter.loudness().value_or(NAN);
}

// Stretches of a 1 kHz sine, one after another: {seconds, dBFS}.
Signal tones(int rate, int channels, std::initializer_list<std::pair<double, double>> stretches)
{
    Signal joined {rate, channels, {}};
    for (auto [seconds, level] : stretches) {
        const Signal part = sine(rate, channels, seconds, 1000, std::pow(10.0, level / 20));
        joined.samples.insert(joined.samples.end(), part.samples.begin(), part.samples.end());
    }
    return joined;
}

TEST(LoudnessMeter, MeasuresAsTheLibraryDoesToAHundredthOfALoudnessUnit)
{
    TempDir dir;
    const Signal words = speech("the gate opens slowly", dir.path());
    struct Case {
        const char* what;
        Signal signal;
        double expected; // NAN: whatever the library says
    };
    const Case cases[] = {
        {"EBU 3341 case 1", tones(48000, 2, {{20, -23}}), -23},
        {"EBU 3341 case 2", tones(48000, 2, {{20, -33}}), -33},
        {"EBU 3341 case 3", tones(48000, 2, {{10, -36}, {60, -23}, {10, -36}}), -23},
        {"EBU 3341 case 4", tones(48000, 2, {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}), -23},
        {"EBU 3341 case 5", tones(48000, 2, {{20, -26}, {20.1, -20}, {20, -26}}), -23},
        {"speech", words, NAN},
        {"speech, quieter, at 8 kHz", soxed(scaled(words, 0.1f), "{out} rate 8000", dir.path()), NAN},
        {"speech in stereo at 44.1 kHz", soxed(words, "{out} channels 2 rate 44100", dir.path()), NAN},
        {"a low hum at 96 kHz", sine(96000, 1, 2, 30, 0.5), NAN},
        {"a short click at 11025 Hz", sine(11025, 1, 0.05, 3000, 0.9), NAN},
        {"a tone just under 0.4 s", sine(22050, 2, 0.399, 440, 0.3), NAN},
        {"a tone in one channel", sine(44100, 2, 1.5, 440, 0.3, true), NAN},
        {"a tone of 0.4 s at 11025 Hz, with no whole block", sine(11025, 1, 0.4, 440, 0.3), NAN},
    };
    for (const Case& c : cases) {
        const double library = libraryLoudness(c.signal), ours = meterLoudness(c.signal);
        if (std::isinf(library)) {
            EXPECT_TRUE(std::isinf(ours) && ours < 0) << c.what << ": " << ours;
            continue;
        }
        EXPECT_NEAR(ours, library, 0.01) << c.what;
        if (!std::isnan(c.expected)) {
            EXPECT_NEAR(ours, c.expected, 0.1) << c.what;
        }
    }
    EXPECT_EQ(meterLoudness(Signal {22050, 1, std::vector<float>(22050, 0.0f)}), -INFINITY) << "silence";
}

} // namespace
