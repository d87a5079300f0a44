#pragma once

// Sound for the conversion tests: signals synthesized here or spoken by espeak-ng, written and
// read back with libsndfile, and measured: level, pitch, loudness.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Signal {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    int format = 0;             // libsndfile's, of a signal read from a file
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// A sine of `frequency` at `amplitude` of full scale, in every channel or in the first alone.
Signal sine(int rate, int channels, double seconds, double frequency, double amplitude, bool firstChannelOnly = false);
// Real speech: espeak-ng saying `words`, mono at its own rate.
Signal speech(const std::string& words, const std::string& folder);
// Every sample times `factor`.
Signal scaled(Signal signal, float factor);

void writeAudio(const std::string& path, const Signal& signal, int format);
Signal readAudio(const std::string& path);
// The same through a file image, such as an entry holds, by way of a file in `folder`.
std::vector<std::uint8_t> audioImage(const Signal& signal, int format, const std::string& folder);
Signal readAudioImage(const std::vector<std::uint8_t>& image, const std::string& folder);

// Level of one channel in dB against full scale (RMS of a full-scale square wave).
double levelDecibels(const Signal& signal, int channel);
// Integrated loudness by EBU R128, in LUFS, and the highest true peak, in dBFS.
double integratedLoudness(const Signal& signal);
// The loudness a sound is matched and reported by, in LUFS: integrated for 0.4 s and longer,
// K-weighted over the whole sound for shorter ones.
double loudness(const Signal& signal);
double truePeakDecibels(const Signal& signal);
// Frequency of one channel from its upward zero crossings, skipping the resampler's settling.
double frequency(const Signal& signal, int channel);
