#pragma once

// Conversion of any audio file that libsndfile reads (WAV in any encoding, FLAC, Ogg Vorbis,
// Opus, MP3, AIFF) into a plain PCM WAV image in a given format: resampled with libsoxr at high
// quality, down-mixed by averaging the channels, and dithered (TPDF) when reduced to 8 or 16
// bits. It streams: the source is read, mixed, resampled and quantized block by block, so that
// memory holds the result and a few blocks, whatever the source's length.

#include "convert/Clipping.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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

// The loudness a conversion is to match: of a sound, a plain PCM WAV image, or a figure given as
// it is; and how messages name it ("entry 017", "-16.0 LUFS").
struct LoudnessReference {
    const std::uint8_t* image = nullptr;
    std::size_t size = 0;
    std::string name;
    std::optional<double> lufs = {}; // given: the image is not measured
};

// The reference's loudness in LUFS; raises Exception naming it when it has none to match: a sound
// that is silent, holds no sound, is no plain PCM WAV file or cannot be measured.
double referenceLoudness(const LoudnessReference& match);

// Hears how much of a conversion is done, from 0 to 1.
using ConversionProgress = std::function<void(double done)>;

struct ConvertedAudio {
    std::vector<std::uint8_t> wav; // RIFF WAVE with a 16-byte fmt chunk and the data chunk
    double peakDecibels = 0;       // the loudest sample before quantization, against full scale
    bool clipped() const { return peakDecibels > 0; }
    // With a loudness to match: the gain applied, and how far short of the match it fell where
    // the true peak would otherwise have passed -1 dBFS (0 when it matched), in LU.
    double gainDecibels = 0;
    double shortfallDecibels = 0;
    // The source as decoded, before any gain or resampling hides it: clipped at its full scale or
    // below it (see Clipping.h).
    ClippingFound sourceClipping;
    bool sourceClipped() const
    {
        return sourceClipping.clippedSamples > 0 || sourceClipping.flatPeakSamples >= FlatPeakSamples;
    }
};

// Reads and converts `path`, at the loudness of `match` when given; raises Exception naming the
// file and the reason when it cannot, also for samples that are not numbers (NaN, infinity).
// Only a regular file is opened, and never so that a FIFO or device could block the open.
ConvertedAudio convertAudioFile(const std::string& path, const AudioFormat& target,
                                std::optional<LoudnessReference> match = std::nullopt,
                                const ConversionProgress& progress = {});

// The file's own rate and channels (which may be more than an entry holds), and its sample size
// where it has one that a WAV entry can hold, else 16 bits: what it sounds like when nothing else
// is asked for.
AudioFormat nativeFormat(const std::string& path);

// True when `path` is a regular file that libsndfile can read as audio.
bool isReadableAudio(const std::string& path);
