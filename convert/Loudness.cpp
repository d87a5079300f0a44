#include "convert/Loudness.h"

#include "sound/WAVInfo.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

struct LoudnessMeter::R128 {
    R128(int channels, int sampleRate)
        : state(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                             EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK))
    {
    }
    ~R128() { ebur128_destroy(&state); }
    R128(const R128&) = delete;
    R128& operator=(const R128&) = delete;
    ebur128_state* state;
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate)
    : r128(std::make_unique<R128>(channels, sampleRate)), channels(channels), sampleRate(sampleRate)
{
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* samples, std::size_t count)
{
    if (r128->state)
        ebur128_add_frames_float(r128->state, samples, count);
    for (std::size_t i = 0; i < count * static_cast<std::size_t>(channels); ++i)
        sumOfSquares += double(samples[i]) * samples[i];
    frames += count;
}

double LoudnessMeter::seconds() const { return static_cast<double>(frames) / sampleRate; }

double LoudnessMeter::integrated() const
{
    double loudness = -std::numeric_limits<double>::infinity();
    if (!r128->state || ebur128_loudness_global(r128->state, &loudness) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return std::isfinite(loudness) ? loudness : -std::numeric_limits<double>::infinity();
}

double LoudnessMeter::rms() const
{
    const double samples = static_cast<double>(frames) * channels;
    return samples > 0 && sumOfSquares > 0 ? 10 * std::log10(sumOfSquares / samples)
                                           : -std::numeric_limits<double>::infinity();
}

double LoudnessMeter::truePeak() const
{
    double highest = 0;
    for (int channel = 0; r128->state && channel < channels; ++channel) {
        double peak = 0;
        if (ebur128_true_peak(r128->state, static_cast<unsigned>(channel), &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    return highest;
}

std::unique_ptr<LoudnessMeter> measureWAV(const std::uint8_t* image, std::size_t size)
{
    const WAVInfo wav = inspectWAV(image, size);
    const std::size_t bytes = wav.bitsPerSample / 8u;
    if (!wav.isPlainPCM() || bytes < 1 || bytes > 4 || wav.bitsPerSample % 8 != 0 || wav.sampleRate == 0)
        return nullptr;
    auto meter = std::make_unique<LoudnessMeter>(wav.channels, static_cast<int>(wav.sampleRate));
    const std::uint8_t* at = image + wav.dataOffset;
    const std::size_t samples = wav.dataSize / bytes;
    const double scale = std::ldexp(1.0, static_cast<int>(8 * bytes) - 1);
    std::vector<float> block;
    block.reserve(4096 * wav.channels);
    for (std::size_t i = 0; i < samples; ++i, at += bytes) {
        // Little-endian; 8 bits unsigned, wider ones signed.
        std::int64_t value = 0;
        for (std::size_t b = 0; b < bytes; ++b)
            value |= std::int64_t(at[b]) << (8 * b);
        value = bytes == 1 ? value - 128 : (value ^ (std::int64_t(1) << (8 * bytes - 1))) - (std::int64_t(1) << (8 * bytes - 1));
        block.push_back(static_cast<float>(value / scale));
        if (block.size() == block.capacity()) {
            meter->add(block.data(), block.size() / wav.channels);
            block.clear();
        }
    }
    meter->add(block.data(), block.size() / wav.channels);
    return meter;
}
