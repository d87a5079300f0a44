#include "convert/SoundMeasures.h"

#include "convert/DecoderSilence.h"
#include "convert/Loudness.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr sf_count_t BlockFrames = 4096;

// A WAV image in memory, as libsndfile reads a file.
struct MemoryFile {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t at = 0;
};

sf_count_t lengthOf(void* file) { return static_cast<MemoryFile*>(file)->size; }

sf_count_t seekIn(sf_count_t offset, int whence, void* file)
{
    auto* memory = static_cast<MemoryFile*>(file);
    const sf_count_t from = whence == SEEK_CUR ? memory->at : whence == SEEK_END ? memory->size : 0;
    memory->at = std::clamp<sf_count_t>(from + offset, 0, memory->size);
    return memory->at;
}

sf_count_t readFrom(void* buffer, sf_count_t count, void* file)
{
    auto* memory = static_cast<MemoryFile*>(file);
    const sf_count_t taken = std::clamp<sf_count_t>(memory->size - memory->at, 0, count);
    std::memcpy(buffer, memory->data + memory->at, static_cast<std::size_t>(taken));
    memory->at += taken;
    return taken;
}

sf_count_t writeTo(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellOf(void* file) { return static_cast<MemoryFile*>(file)->at; }

// The largest value a sample of the format can hold: an integer format's top code falls one
// step short of 1.0.
float fullScale(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1.0f - 1.0f / 128;
    case SF_FORMAT_PCM_24:
        return 1.0f - 1.0f / 8388608;
    case SF_FORMAT_PCM_32:
        return 1.0f - 1.0f / 2147483648.0f;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return 1.0f;
    default:
        return 1.0f - 1.0f / 32768;
    }
}

double decibels(double level)
{
    return level > 0 ? 20 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

// Follows one channel's samples for a flattened top: two or more in a row at full scale, of one sign.
struct ClipRun {
    int sign = 0;
    int length = 0;
    // How many samples this one adds to the clipped count.
    int add(float sample, float top)
    {
        const int at = sample >= top ? 1 : sample <= -1.0f ? -1 : 0;
        if (at == 0 || at != sign) {
            sign = at;
            length = at ? 1 : 0;
            return 0;
        }
        return ++length == 2 ? 2 : 1;
    }
};

} // namespace

std::optional<SoundMeasures> measureSound(const std::uint8_t* image, std::size_t size, int columns)
{
    MemoryFile memory {image, static_cast<sf_count_t>(size)};
    SF_VIRTUAL_IO io {lengthOf, seekIn, readFrom, writeTo, tellOf};
    SF_INFO info {};
    DecoderSilence quiet; // nothing is said while a sound is measured
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open_virtual(&io, SFM_READ, &info, &memory), sf_close);
    if (!file || info.channels <= 0 || info.samplerate <= 0 || (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV)
        return std::nullopt;
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    SoundMeasures measures;
    measures.sampleRate = info.samplerate;
    measures.channels = info.channels;
    const auto channels = static_cast<std::size_t>(info.channels);
    const std::int64_t expected = std::max<sf_count_t>(info.frames, 1);
    measures.envelope.assign(channels, Envelope {std::vector<float>(static_cast<std::size_t>(columns), 0.0f),
                                                 std::vector<float>(static_cast<std::size_t>(columns), 0.0f)});
    // A format the loudness meter cannot measure still has every other figure.
    std::unique_ptr<LoudnessMeter> meter;
    if (std::optional<std::string> why = unmeasurableFormat(info.channels, info.samplerate))
        measures.unmeasured = *why;
    else
        meter = std::make_unique<LoudnessMeter>(info.channels, info.samplerate);
    const float top = fullScale(info.format);
    std::vector<ClipRun> runs(channels);
    std::vector<double> sums(channels, 0.0);
    std::vector<float> block(static_cast<std::size_t>(BlockFrames) * channels);
    float peak = 0;
    std::int64_t frame = 0, firstHeard = -1, lastHeard = -1;
    for (sf_count_t got; (got = sf_readf_float(file.get(), block.data(), BlockFrames)) > 0;) {
        // Samples that are no numbers have no level: they are silence here.
        for (float& sample : block)
            if (!std::isfinite(sample))
                sample = 0;
        if (meter)
            meter->add(block.data(), static_cast<std::size_t>(got));
        for (sf_count_t i = 0; i < got; ++i, ++frame) {
            const auto column = static_cast<std::size_t>(std::min<std::int64_t>(frame * columns / expected, columns - 1));
            for (std::size_t c = 0; c < channels; ++c) {
                const float sample = block[static_cast<std::size_t>(i) * channels + c];
                const float level = std::fabs(sample);
                peak = std::max(peak, level);
                measures.clippedSamples += runs[c].add(sample, top);
                sums[c] += sample;
                if (level > SilenceThreshold) {
                    lastHeard = frame;
                    if (firstHeard < 0)
                        firstHeard = frame;
                }
                Envelope& envelope = measures.envelope[c];
                envelope.low[column] = std::min(envelope.low[column], sample);
                envelope.high[column] = std::max(envelope.high[column], sample);
            }
        }
    }
    measures.frames = frame;
    measures.seconds = double(frame) / info.samplerate;
    if (meter) {
        measures.loudness = meter->loudness();
        measures.truePeak = decibels(meter->truePeak());
        if (!measures.loudness)
            measures.unmeasured = "it holds no sound";
    }
    measures.samplePeak = decibels(peak);
    for (double sum : sums)
        if (frame > 0 && std::fabs(sum / double(frame)) > std::fabs(measures.dcOffset))
            measures.dcOffset = sum / double(frame);
    measures.silent = firstHeard < 0;
    measures.leadingSilence = double(measures.silent ? frame : firstHeard) / info.samplerate;
    measures.trailingSilence = measures.silent ? 0.0 : double(frame - 1 - lastHeard) / info.samplerate;
    return measures;
}
