#pragma once

// Conversion of any audio file that libsndfile reads (WAV in any encoding, FLAC, Ogg Vorbis,
// Opus, MP3, AIFF) into a plain PCM WAV image in a given format: resampled with libsoxr at high
// quality, down-mixed by averaging the channels, and dithered (TPDF) when reduced to 8 or 16
// bits.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a converted sound may be: rates, channels and sample sizes that a WAV entry can hold.
constexpr int LowestRate = 4000;
constexpr int HighestRate = 192000;
constexpr int MostChannels = 8;
constexpr std::array<int, 4> AllowedBits = {8, 16, 24, 32};

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0; // 8 (unsigned, as WAV stores it), 16, 24 or 32
};

struct ConvertedAudio {
    std::vector<std::uint8_t> wav; // RIFF WAVE with a 16-byte fmt chunk and the data chunk
    double peakDecibels = 0;       // the loudest sample before quantization, against full scale
    bool clipped() const { return peakDecibels > 0; }
};

// Reads and converts `path`; raises Exception naming the file and the reason when it cannot.
// Only a regular file is opened, and never so that a FIFO or device could block the open.
ConvertedAudio convertAudioFile(const std::string& path, const AudioFormat& target);

// The file's own rate and channels, at 16 bits: what it sounds like when nothing else is asked for.
AudioFormat nativeFormat(const std::string& path);

// True when `path` is a regular file that libsndfile can read as audio.
bool isReadableAudio(const std::string& path);
