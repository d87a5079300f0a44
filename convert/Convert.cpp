#include "convert/Convert.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "sound/WAVWriter.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

using Samples = std::vector<float>; // interleaved, full scale at ±1

struct Decoded {
    Samples samples;
    int channels = 0;
    int sampleRate = 0;
};

using SoundFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// Opens `path` as audio. libsndfile takes over (and closes, also on failure) a descriptor that
// was opened without blocking.
SoundFile openSoundFile(const std::string& path, SF_INFO& info)
{
    return SoundFile(sf_open_fd(openInputFile(path).release(), SFM_READ, &info, SF_TRUE), sf_close);
}

Decoded decode(const std::string& path)
{
    SF_INFO info {};
    SoundFile file = openSoundFile(path, info);
    if (!file)
        throw Exception("cannot read " + path + " as audio: " + sf_strerror(nullptr), sf_strerror(nullptr));
    if (info.frames <= 0 || info.channels <= 0 ||
        info.frames > std::numeric_limits<std::int32_t>::max() / info.channels)
        throw Exception("cannot convert " + path + ": it holds no audio", "it holds no audio");
    // Integer formats are read as floats at full scale ±1, not normalised to their own peak.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    Decoded decoded {Samples(static_cast<std::size_t>(info.frames * info.channels)), info.channels, info.samplerate};
    sf_count_t read = sf_readf_float(file.get(), decoded.samples.data(), info.frames);
    if (read <= 0)
        throw Exception("cannot read " + path + " as audio: " + sf_strerror(file.get()), sf_strerror(file.get()));
    decoded.samples.resize(static_cast<std::size_t>(read * info.channels));
    return decoded;
}

// Averages all channels into one, or repeats the source's channels in turn to fill more.
Samples remix(const Samples& in, int from, int to)
{
    if (from == to)
        return in;
    const std::size_t frames = in.size() / static_cast<std::size_t>(from);
    Samples out(frames * static_cast<std::size_t>(to));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* source = &in[frame * static_cast<std::size_t>(from)];
        float* target = &out[frame * static_cast<std::size_t>(to)];
        if (to == 1) {
            float sum = 0;
            for (int c = 0; c < from; ++c)
                sum += source[c];
            target[0] = sum / static_cast<float>(from);
        } else {
            for (int c = 0; c < to; ++c)
                target[c] = source[c % from];
        }
    }
    return out;
}

Samples resample(const Samples& in, int channels, int from, int to, const std::string& path)
{
    if (from == to)
        return in;
    const std::size_t inFrames = in.size() / static_cast<std::size_t>(channels);
    const std::size_t outFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(inFrames) * to / from));
    Samples out(outFrames * static_cast<std::size_t>(channels));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    soxr_error_t error = soxr_oneshot(from, to, static_cast<unsigned>(channels), in.data(), inFrames, nullptr,
                                      out.data(), outFrames, &done, &io, &quality, nullptr);
    if (error)
        throw Exception("cannot resample " + path + ": " + error, error);
    out.resize(done * static_cast<std::size_t>(channels));
    return out;
}

// Quantizes to the target's sample size, little-endian, 8 bits unsigned. A reduction to 8 or 16
// bits adds triangular (TPDF) dither of one step, so that quiet passages keep no pattern of
// rounding; every sample is clamped to the range the size can hold.
void quantize(const Samples& samples, int bits, std::vector<std::uint8_t>& out)
{
    const double scale = std::ldexp(1.0, bits - 1) - 1;
    const double lowest = -scale - 1;
    const bool dither = bits <= 16;
    std::mt19937 random(0x5A11);
    std::uniform_real_distribution<double> half(-0.5, 0.5);
    for (float sample : samples) {
        double value = sample * scale + (dither ? half(random) + half(random) : 0.0);
        auto level = static_cast<std::int64_t>(std::clamp(std::round(value), lowest, scale));
        if (bits == 8) {
            out.push_back(static_cast<std::uint8_t>(level + 128));
            continue;
        }
        for (int byte = 0; byte < bits / 8; ++byte)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(level) >> (8 * byte)));
    }
}

} // namespace

ConvertedAudio convertAudioFile(const std::string& path, const AudioFormat& target)
{
    Decoded decoded = decode(path);
    Samples samples = remix(decoded.samples, decoded.channels, target.channels);
    samples = resample(samples, target.channels, decoded.sampleRate, target.sampleRate, path);

    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));

    const std::size_t dataSize = samples.size() * static_cast<std::size_t>(target.bitsPerSample / 8);
    if (dataSize > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 64)
        throw Exception("cannot convert " + path + ": the result would be 2 GiB or larger", "the result would be 2 GiB or larger");
    ConvertedAudio converted;
    converted.peakDecibels = peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
    const WAVFormat format {.channels = static_cast<std::uint16_t>(target.channels),
                            .sampleRate = static_cast<std::uint32_t>(target.sampleRate),
                            .bitsPerSample = static_cast<std::uint16_t>(target.bitsPerSample)};
    converted.wav = wavHeader(format, static_cast<std::uint32_t>(dataSize));
    converted.wav.reserve(converted.wav.size() + dataSize + 1);
    quantize(samples, target.bitsPerSample, converted.wav);
    if (dataSize & 1)
        converted.wav.push_back(0); // chunks are padded to an even length
    return converted;
}

AudioFormat nativeFormat(const std::string& path)
{
    SF_INFO info {};
    if (!openSoundFile(path, info))
        throw Exception("cannot read " + path + " as audio: " + sf_strerror(nullptr), sf_strerror(nullptr));
    return {info.samplerate, std::min(info.channels, MostChannels), 16};
}

bool isReadableAudio(const std::string& path)
{
    try {
        SF_INFO info {};
        return openSoundFile(path, info) != nullptr;
    } catch (const Exception&) {
        return false;
    }
}
