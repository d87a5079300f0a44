// The loudness meter against libebur128, called here apart from it: the test signals of EBU Tech
// 3341 and sounds like the project's, at the rates entries have, each within 0.01 LU; and its true
// peak, oversampled only where it can lie, against the library's over the whole sound.

#include "convert/Loudness.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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

double meterTruePeak(const Signal& signal, std::size_t block)
{
    LoudnessMeter meter(signal.channels, signal.rate, true);
    for (std::size_t at = 0; at < signal.frames(); at += block)
        meter.add(signal.samples.data() + at * std::size_t(signal.channels), std::min(block, signal.frames() - at));
    return meter.truePeak();
}

Signal joined(std::initializer_list<Signal> parts)
{
    Signal whole = *parts.begin();
    whole.samples.clear();
    for (const Signal& part : parts)
        whole.samples.insert(whole.samples.end(), part.samples.begin(), part.samples.end());
    return whole;
}

// The true peak is the one libebur128 finds, to the last bit: loud and quiet in every order, peaks
// between samples, lone clicks, one to three channels, every oversampling (4x, 2x, none at 192
// kHz), sounds read in blocks of any size.
TEST(LoudnessMeter, FindsTheTruePeakTheLibraryFindsInTheWholeSound)
{
    TempDir dir;
    const Signal words = speech("the gate opens slowly", dir.path());
    const double shift = 0.25; // a quarter-rate sine a half-sample off: its peaks fall between samples
    Signal between {48000, 1, {}};
    for (int i = 0; i < 4800; ++i)
        between.samples.push_back(float(0.5 * std::sin(std::numbers::pi / 2 * (i + shift))));
    // A lone sample above every later one, where the later sine's peaks between samples go higher.
    Signal loneThenBetween {48000, 1, std::vector<float>(1000, 0.0f)};
    loneThenBetween.samples[10] = 0.48f;
    loneThenBetween.samples.insert(loneThenBetween.samples.end(), between.samples.begin(), between.samples.end());
    Signal click = sine(22050, 1, 1.0, 1000, 0);
    click.samples[11025] = 0.8f;
    click.samples[11026] = -0.8f;
    // A click where a block of reading starts, after quiet sound the interpolator still reads.
    Signal clickAfterHum = joined({sine(44100, 1, 0.5, 1000, 0.8), sine(44100, 1, 0.6, 3000, 0.05)});
    clickAfterHum.samples[45056] = 0.8f;
    clickAfterHum.samples[45057] = -0.8f;
    const Signal cases[] = {
        words,
        soxed(words, "{out} channels 2 rate 44100", dir.path()),
        soxed(words, "{out} rate 8000", dir.path()),
        joined({sine(44100, 2, 0.5, 3000, 0.9), sine(44100, 2, 3, 500, 0.05)}),
        joined({sine(44100, 2, 3, 500, 0.05), sine(44100, 2, 0.2, 11000, 0.7)}),
        joined({sine(22050, 1, 1, 200, 0.3), sine(22050, 1, 1, 5000, 0.29)}),
        between,
        loneThenBetween,
        click,
        clickAfterHum,
        sine(96000, 2, 1, 20000, 0.6, true),
        sine(192000, 1, 0.5, 40000, 0.6),
        sine(11025, 1, 0.01, 2500, 0.9),
        soxed(Signal {}, "-r 22050 -c 1 {out} synth 2 whitenoise vol 0.3", dir.path()),
        soxed(Signal {}, "-r 48000 -c 3 {out} synth 1 pinknoise vol 0.5", dir.path()),
    };
    for (const Signal& signal : cases) {
        const double library = truePeakDecibels(signal);
        for (std::size_t block : {std::size_t(4096), std::size_t(100), std::size_t(7)})
            EXPECT_EQ(20 * std::log10(meterTruePeak(signal, block)), library)
                << signal.rate << " Hz, " << signal.channels << " channels, " << signal.frames() << " frames, in blocks of "
                << block;
    }
}

} // namespace
