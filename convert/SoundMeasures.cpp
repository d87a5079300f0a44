#include "convert/SoundMeasures.h"

#include "convert/Clipping.h"
#include "convert/Loudness.h"
#include "convert/SoundReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr std::int64_t BlockFrames = 4096;

// A sample that is no sound is counted, and is nothing to every other measure: it is made 0.
std::int64_t silenceStrangeSamples(float* samples, std::size_t count)
{
    std::int64_t strange = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!isSound(samples[i])) {
            ++strange;
            samples[i] = 0;
        }
    return strange;
}

// Reads `count` frames into `samples` as far as the sound holds them; how many it read.
std::int64_t readFrames(SoundReader& reader, float* samples, std::int64_t count)
{
    std::int64_t got = 0;
    while (got < count)
        if (const std::int64_t read = reader.read(samples + got * reader.channels(), count - got))
            got += read;
        else
            break;
    return got;
}

// Reads the frames again from a reader of its own, as the measures took them; a decoder that
// cannot seek is read from the start up to them.
ReadAgain readingAgain(const std::uint8_t* image, std::size_t size)
{
    return [image, size](std::int64_t from, std::int64_t count, float* samples) {
        SoundReader reader(image, size);
        const auto channels = static_cast<std::size_t>(reader.channels());
        std::int64_t got = 0;
        if (reader.opened()) {
            if (!reader.seek(from)) {
                std::vector<float> skipped(static_cast<std::size_t>(BlockFrames) * channels);
                for (std::int64_t left = from; left > 0;)
                    if (const std::int64_t read = reader.read(skipped.data(), std::min(left, BlockFrames)))
                        left -= read;
                    else
                        break;
            }
            got = readFrames(reader, samples, count);
        }
        std::fill(samples + got * std::int64_t(channels), samples + count * std::int64_t(channels), 0.0f);
        silenceStrangeSamples(samples, static_cast<std::size_t>(count) * channels);
    };
}

// Four floats compared in one instruction, on every x86-64.
using Floats = float __attribute__((vector_size(16)));
constexpr std::size_t Lanes = 4;

// Folds each channel's lowest and highest of `frames` interleaved frames into low[c] and high[c]:
// four samples at a time where the channels share four lanes evenly, lane k always channel
// k % channels.
void foldExtremes(const float* samples, std::size_t frames, std::size_t channels, float* low, float* high)
{
    const std::size_t count = frames * channels;
    std::size_t i = 0;
    if (Lanes % channels == 0 && count >= Lanes) {
        Floats lowest = Floats {} + std::numeric_limits<float>::max(), highest = -lowest;
        for (; i + Lanes <= count; i += Lanes) {
            Floats lanes;
            std::memcpy(&lanes, samples + i, sizeof lanes);
            lowest = lanes < lowest ? lanes : lowest;
            highest = lanes > highest ? lanes : highest;
        }
        for (std::size_t k = 0; k < Lanes; ++k) {
            low[k % channels] = std::min(low[k % channels], lowest[k]);
            high[k % channels] = std::max(high[k % channels], highest[k]);
        }
    }
    for (; i < count; ++i) {
        low[i % channels] = std::min(low[i % channels], samples[i]);
        high[i % channels] = std::max(high[i % channels], samples[i]);
    }
}

// Level 1.0 gives 0 dB and 0.5 about -6.02 dB; zero is answered apart, as it has no finite
// logarithm.
double decibels(double level)
{
    return level > 0 ? 20 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

// Takes a sound block by block and keeps every measure.
class Measuring {
public:
    Measuring(const SoundReader& reader, int columns, bool truePeak)
        : columns(columns), expected(std::max<std::int64_t>(reader.frames(), 1)), channels(std::size_t(reader.channels())),
          clipping(reader.channels(), reader.fullScale(), reader.floating() ? 0.0f : 1.0f - reader.fullScale()),
          sounding(reader.channels(), reader.sampleRate(), reader.floating() ? 0.0f : 1.0f - reader.fullScale())
    {
        measures.sampleRate = reader.sampleRate();
        measures.channels = reader.channels();
        measures.floating = reader.floating();
        const auto width = static_cast<std::size_t>(columns);
        lows.resize(channels);
        highs.resize(channels);
        if (columns > 0)
            measures.envelope.assign(channels, Envelope {std::vector<float>(width, std::numeric_limits<float>::max()),
                                                            std::vector<float>(width, std::numeric_limits<float>::lowest()),
                                                            std::vector<bool>(width, false)});
        // A format the loudness meter cannot measure still has every other figure.
        if (std::optional<std::string> why = unmeasurableFormat(reader.channels(), reader.sampleRate()))
            measures.unmeasured = *why;
        else
            meter = std::make_unique<LoudnessMeter>(reader.channels(), reader.sampleRate(), truePeak);
        measuringTruePeak = truePeak;
    }

    void add(float* block, std::int64_t frames)
    {
        measures.strangeSamples += silenceStrangeSamples(block, static_cast<std::size_t>(frames) * channels);
        if (meter)
            meter->add(block, static_cast<std::size_t>(frames));
        sounding.add(block, frames);
        if (columns == 0) {
            clipping.addFrames(block, frames);
        } else {
            clipping.addFrames(block, frames, [this](std::int64_t at, std::size_t c) {
                measures.envelope[c].clipped[columnOf(frame + at)] = true;
            });
            drawEnvelope(block, frames);
        }
        frame += frames;
    }

    // `readAgain` gives back frames where the end of the sounding part is looked for.
    SoundMeasures finish(const ReadAgain& readAgain)
    {
        measures.frames = frame;
        measures.seconds = double(frame) / measures.sampleRate;
        if (!measures.hasFigures()) {
            measures.envelope.clear();
            return std::move(measures);
        }
        if (meter) {
            measures.loudness = meter->loudness();
            if (measuringTruePeak)
                measures.truePeak = decibels(meter->truePeak());
            if (!measures.loudness)
                measures.unmeasured = "it holds no sound";
        }
        const ClippingFound clipped = clipping.finish();
        measures.samplePeak = decibels(clipped.peak);
        measures.clippedSamples = clipped.clippedSamples;
        measures.flatPeakSamples = clipped.flatPeakSamples;
        measures.flatPeakLevel = clipped.flatPeakLevel;
        const Sounding& span = measures.sounding = sounding.finish(readAgain);
        for (const ChannelSpan& channel : span.channels)
            measures.channelMeans.push_back(span.silent() ? 0.0 : channel.mean);
        measures.dcOffset = span.silent() ? 0.0 : span.offset();
        measures.silent = span.silent();
        measures.leadingSilence = double(measures.silent ? frame : span.start) / measures.sampleRate;
        measures.trailingSilence = measures.silent ? 0.0 : double(frame - span.end) / measures.sampleRate;
        return std::move(measures);
    }

private:
    std::size_t columnOf(std::int64_t at) const
    {
        return static_cast<std::size_t>(std::min<std::int64_t>(at * columns / expected, columns - 1));
    }

    // Each column's lowest and highest sample, of the block that follows frame `frame`: a run of
    // frames at a time, the run that falls in one column.
    void drawEnvelope(const float* block, std::int64_t frames)
    {
        for (std::int64_t i = 0; i < frames;) {
            const std::size_t column = columnOf(frame + i);
            const std::int64_t next = std::min(frames, firstFrameOf(column + 1) - frame);
            for (std::size_t c = 0; c < channels; ++c) {
                lows[c] = measures.envelope[c].low[column];
                highs[c] = measures.envelope[c].high[column];
            }
            foldExtremes(block + static_cast<std::size_t>(i) * channels, static_cast<std::size_t>(next - i), channels,
                         lows.data(), highs.data());
            for (std::size_t c = 0; c < channels; ++c) {
                measures.envelope[c].low[column] = lows[c];
                measures.envelope[c].high[column] = highs[c];
            }
            i = next;
        }
    }

    // The first frame that columnOf puts in `column`; past the last column, every frame is in it.
    std::int64_t firstFrameOf(std::size_t column) const
    {
        if (column >= static_cast<std::size_t>(columns))
            return std::numeric_limits<std::int64_t>::max();
        return (static_cast<std::int64_t>(column) * expected + columns - 1) / columns;
    }

    SoundMeasures measures;
    int columns;
    std::int64_t expected;
    std::size_t channels;
    std::unique_ptr<LoudnessMeter> meter;
    bool measuringTruePeak = true;
    ClippingFinder clipping;
    SoundingFinder sounding;
    std::int64_t frame = 0;
    std::vector<float> lows, highs; // each channel's, of the column being drawn
};

} // namespace

std::optional<SoundMeasures> measureSound(const std::uint8_t* image, std::size_t size, int columns, bool truePeak)
{
    SoundReader reader(image, size);
    if (!reader.opened())
        return std::nullopt;
    Measuring measuring(reader, columns, truePeak);
    std::vector<float> block(static_cast<std::size_t>(BlockFrames * reader.channels()));
    while (const std::int64_t got = reader.read(block.data(), BlockFrames))
        measuring.add(block.data(), got);
    return measuring.finish(readingAgain(image, size));
}

std::optional<double> measureLoudness(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    if (!reader.opened() || unmeasurableFormat(reader.channels(), reader.sampleRate()))
        return std::nullopt;
    LoudnessMeter meter(reader.channels(), reader.sampleRate(), false);
    std::vector<float> block(static_cast<std::size_t>(BlockFrames * reader.channels()));
    while (const std::int64_t got = reader.read(block.data(), BlockFrames)) {
        const auto samples = block.begin() + got * reader.channels();
        if (std::any_of(block.begin(), samples, [](float s) { return !isSound(s); }))
            return std::nullopt;
        meter.add(block.data(), static_cast<std::size_t>(got));
    }
    return meter.loudness();
}
