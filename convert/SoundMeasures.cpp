#include "convert/SoundMeasures.h"

#include "convert/Loudness.h"
#include "convert/SoundReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr std::int64_t BlockFrames = 4096;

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

// Counts the samples on flat peaks: runs of FlatRun or more equal samples, in any channel, at the
// highest value the sound reaches and at its lowest. A higher peak found later starts the count
// of its side anew. A clipped wave runs into its flat top steeply; a quiet one of few steps
// (8 bits) lingers a few samples on its crest, a step from its neighbours: that is no flat peak.
class FlatPeaks {
public:
    // `step`: between two neighbouring codes of the stored samples; 0 for floats.
    FlatPeaks(std::size_t channels, float step) : runs(channels), steepest(2 * step) {}
    void add(std::size_t channel, float sample)
    {
        Run& run = runs[channel];
        if (run.length > 0 && sample == run.value) {
            ++run.length;
        } else {
            end(run);
            run = {sample, 1, run.length > 0 ? std::fabs(sample - run.value) : 0.0f};
        }
        if (sample > highest) {
            highest = sample;
            onHighest = 0;
        }
        if (sample < lowest) {
            lowest = sample;
            onLowest = 0;
        }
    }
    // The smaller count of the two sides, once every run has ended.
    std::int64_t finish()
    {
        for (Run& run : runs)
            end(run);
        return highest > 0 && lowest < 0 ? std::min(onHighest, onLowest) : 0;
    }
    double level() const { return std::max<double>(highest, -lowest); }

private:
    struct Run {
        float value = 0;
        std::int64_t length = 0;
        float entrance = 0; // from the sample before the run
    };
    void end(const Run& run)
    {
        if (run.length < FlatRun || run.entrance <= steepest)
            return;
        if (run.value == highest)
            onHighest += run.length;
        if (run.value == lowest)
            onLowest += run.length;
    }
    std::vector<Run> runs;
    float steepest;
    float highest = std::numeric_limits<float>::lowest(), lowest = std::numeric_limits<float>::max();
    std::int64_t onHighest = 0, onLowest = 0;
};

// Takes a sound block by block and keeps every measure.
class Measuring {
public:
    Measuring(const SoundReader& reader, int columns, bool truePeak)
        : columns(columns), expected(std::max<std::int64_t>(reader.frames(), 1)), top(reader.fullScale()),
          runs(static_cast<std::size_t>(reader.channels())),
          flat(runs.size(), reader.floating() ? 0.0f : 1.0f - reader.fullScale()), sums(runs.size(), 0.0)
    {
        measures.sampleRate = reader.sampleRate();
        measures.channels = reader.channels();
        measures.floating = reader.floating();
        const auto width = static_cast<std::size_t>(columns);
        if (columns > 0)
            measures.envelope.assign(runs.size(), Envelope {std::vector<float>(width, std::numeric_limits<float>::max()),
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
        const std::size_t channels = runs.size();
        // A sample that is no sound is counted, and is nothing to every other measure.
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * channels; ++i)
            if (!isSound(block[i])) {
                ++measures.strangeSamples;
                block[i] = 0;
            }
        if (meter)
            meter->add(block, static_cast<std::size_t>(frames));
        for (std::int64_t i = 0; i < frames; ++i, ++frame)
            for (std::size_t c = 0; c < channels; ++c)
                addSample(c, block[static_cast<std::size_t>(i) * channels + c]);
    }

    SoundMeasures finish()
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
        measures.samplePeak = decibels(peak);
        for (double sum : sums) {
            const double mean = frame > 0 ? sum / double(frame) : 0.0;
            measures.channelMeans.push_back(mean);
            if (std::fabs(mean) > std::fabs(measures.dcOffset))
                measures.dcOffset = mean;
        }
        measures.flatPeakSamples = flat.finish();
        measures.flatPeakLevel = decibels(flat.level());
        measures.silent = firstHeard < 0;
        measures.leadingSilence = double(measures.silent ? frame : firstHeard) / measures.sampleRate;
        measures.trailingSilence = measures.silent ? 0.0 : double(frame - 1 - lastHeard) / measures.sampleRate;
        return std::move(measures);
    }

private:
    void addSample(std::size_t channel, float sample)
    {
        const float level = std::fabs(sample);
        peak = std::max(peak, level);
        sums[channel] += sample;
        flat.add(channel, sample);
        if (level > SilenceThreshold) {
            lastHeard = frame;
            if (firstHeard < 0)
                firstHeard = frame;
        }
        const auto column = static_cast<std::size_t>(std::min<std::int64_t>(frame * columns / expected, columns - 1));
        Envelope* envelope = columns > 0 ? &measures.envelope[channel] : nullptr;
        if (envelope) {
            envelope->low[column] = std::min(envelope->low[column], sample);
            envelope->high[column] = std::max(envelope->high[column], sample);
        }
        // Floats cannot clip where they are stored: past full scale is a peak over it instead.
        if (measures.floating)
            return;
        if (const int clipped = runs[channel].add(sample, top)) {
            measures.clippedSamples += clipped;
            if (envelope)
                envelope->clipped[column] = true;
        }
    }

    SoundMeasures measures;
    int columns;
    std::int64_t expected;
    float top;
    std::unique_ptr<LoudnessMeter> meter;
    bool measuringTruePeak = true;
    std::vector<ClipRun> runs;
    FlatPeaks flat;
    std::vector<double> sums;
    float peak = 0;
    std::int64_t frame = 0, firstHeard = -1, lastHeard = -1;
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
    return measuring.finish();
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
