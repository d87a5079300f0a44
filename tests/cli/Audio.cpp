/*
 * Makes, stores and measures interleaved float audio. A Signal comes from sine, from speech, or
 * from a file through readAudio, and writeAudio turns one back into a file. The two image
 * functions add the step between a file and its bytes by way of a short-lived image.wav in the
 * given folder. The measuring functions read a Signal without changing it; the loudness and true
 * peak ones feed it whole to libebur128 through Measured, which frees the library's state when it
 * goes out of scope.
 */
#include "tests/cli/Audio.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

Signal sine(int rate, int channels, double seconds, double frequency, double amplitude, bool firstChannelOnly)
{
    Signal signal {rate, channels, {}};
    // The product is cut to whole frames: 8000 Hz for 0.5 s gives 4000.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // The phase is worked out from the frame number rather than summed step by step, so
        // rounding errors do not pile up over a long signal.
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * frame / rate));
        for (int channel = 0; channel < channels; ++channel)
            signal.samples.push_back(firstChannelOnly && channel > 0 ? 0.0f : value);
    }
    return signal;
}

void writeAudio(const std::string& path, const Signal& signal, int format)
{
    SF_INFO info {};
    info.samplerate = signal.rate;
    info.channels = signal.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE leaves only this function, which must return void for it; the caller goes on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, signal.samples.data(), static_cast<sf_count_t>(signal.frames()));
    sf_close(file);
}

// A file that cannot be opened gives an empty Signal with 0 channels, on which frames() must not
// be called, as it divides by them.
Signal readAudio(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    Signal signal {info.samplerate, info.channels, std::vector<float>(static_cast<std::size_t>(info.frames * info.channels)),
                   info.format};
    sf_readf_float(file, signal.samples.data(), info.frames);
    sf_close(file);
    return signal;
}

std::vector<std::uint8_t> audioImage(const Signal& signal, int format, const std::string& folder)
{
    const std::filesystem::path path = std::filesystem::path(folder) / "image.wav";
    writeAudio(path, signal, format);
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return image;
}

Signal readAudioImage(const std::vector<std::uint8_t>& image, const std::string& folder)
{
    const std::filesystem::path path = std::filesystem::path(folder) / "image.wav";
    // The stream is a temporary, closed and flushed at the end of this statement, before readAudio
    // opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    Signal signal = readAudio(path);
    std::filesystem::remove(path);
    return signal;
}

// Ten times the logarithm of the mean square equals twenty times that of the RMS. A sine of
// amplitude 1 has a mean square of 0.5 and gives about -3 dB; silence gives minus infinity.
double levelDecibels(const Signal& signal, int channel)
{
    double sum = 0;
    for (std::size_t frame = 0; frame < signal.frames(); ++frame) {
        double value = signal.samples[frame * static_cast<std::size_t>(signal.channels) + static_cast<std::size_t>(channel)];
        sum += value * value;
    }
    return 10 * std::log10(sum / static_cast<double>(signal.frames()));
}

double frequency(const Signal& signal, int channel)
{
    std::vector<double> crossings;
    const std::size_t skip = static_cast<std::size_t>(signal.rate / 20);
    // A twentieth of a second is left out at both ends, 2400 frames at 48000 Hz. Adding skip on
    // the left avoids an unsigned subtraction that would wrap for a short signal.
    for (std::size_t frame = skip + 1; frame + skip < signal.frames(); ++frame) {
        float before = signal.samples[(frame - 1) * static_cast<std::size_t>(signal.channels) + static_cast<std::size_t>(channel)];
        float now = signal.samples[frame * static_cast<std::size_t>(signal.channels) + static_cast<std::size_t>(channel)];
        // A sample of exactly 0 counts once, as the one before must be negative. The crossing is
        // placed between frames by a straight line: -0.25 then 0.75 puts it 0.75 frames before
        // this one.
        if (before < 0 && now >= 0)
            crossings.push_back(static_cast<double>(frame) - now / (now - before));
    }
    if (crossings.size() < 2)
        return 0;
    // Crossings bound one period fewer than their number: 5 of them over 40 frames at 8000 Hz are
    // 4 periods, so 800 Hz.
    return (static_cast<double>(crossings.size()) - 1) * signal.rate / (crossings.back() - crossings.front());
}

Signal speech(const std::string& words, const std::string& folder)
{
    const std::string path = folder + "/speech.wav";
    // The shell reads this line, so neither the folder nor the words may hold a single quote.
    const std::string command = "espeak-ng -w '" + path + "' '" + words + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Signal spoken = readAudio(path);
    std::filesystem::remove(path);
    return spoken;
}

// The signal is a copy, so the caller's stays as it was. Nothing is clipped at full scale.
Signal scaled(Signal signal, float factor)
{
    for (float& sample : signal.samples)
        sample *= factor;
    return signal;
}

namespace {

// libebur128 over the whole signal, for integrated loudness and true peak.
struct Measured {
    explicit Measured(const Signal& signal)
        : state(ebur128_init(static_cast<unsigned>(signal.channels), static_cast<unsigned long>(signal.rate),
                             EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK))
    {
        ebur128_add_frames_float(state, signal.samples.data(), signal.frames());
    }
    // The object owns the state, so it is used as a local and not copied.
    ~Measured() { ebur128_destroy(&state); }
    ebur128_state* state;
};

} // namespace

double integratedLoudness(const Signal& signal)
{
    Measured measured(signal);
    double loudness = 0;
    ebur128_loudness_global(measured.state, &loudness);
    return loudness;
}

double loudness(const Signal& signal)
{
    const double seconds = double(signal.frames()) / signal.rate;
    // Integrated loudness is built from blocks of 0.4 s, and a shorter sound does not fill even
    // one.
    if (seconds >= 0.4)
        return integratedLoudness(signal);
    Measured measured(signal);
    double loudness = 0;
    // The window is the sound's own length in whole milliseconds: 6000 frames at 48000 Hz are 125.
    ebur128_loudness_window(measured.state, static_cast<unsigned long>(seconds * 1000), &loudness);
    return loudness;
}

double truePeakDecibels(const Signal& signal)
{
    Measured measured(signal);
    double highest = 0;
    for (int channel = 0; channel < signal.channels; ++channel) {
        double peak = 0;
        ebur128_true_peak(measured.state, static_cast<unsigned>(channel), &peak);
        highest = std::max(highest, peak);
    }
    // The loudest channel decides. A peak of 0.5 gives about -6 dB, and silence minus infinity.
    return 20 * std::log10(highest);
}
