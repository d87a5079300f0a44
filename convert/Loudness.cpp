#include "convert/Loudness.h"

#include "platform/Exception.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// The K-weighting's shelf at 1.68 kHz turns unstable where the rate is under twice that, and
// gives a loudness of hundreds of LUFS (libebur128 would take 16 Hz and more): the meter starts
// at 4000 Hz, the lowest rate an entry is converted to. Its other limits are the library's own.
constexpr int LowestMeasuredRate = 4000;
constexpr int HighestMeasuredRate = 2822400;
constexpr int MostMeasuredChannels = 64;

constexpr double Silence = -std::numeric_limits<double>::infinity();

} // namespace

std::optional<std::string> unmeasurableFormat(int channels, int sampleRate)
{
    if (channels < 1 || channels > MostMeasuredChannels)
        return "the loudness meter measures 1 to " + std::to_string(MostMeasuredChannels) + " channels, not " +
               std::to_string(channels);
    if (sampleRate < LowestMeasuredRate || sampleRate > HighestMeasuredRate)
        return "the loudness meter measures " + std::to_string(LowestMeasuredRate) + " Hz to " +
               std::to_string(HighestMeasuredRate) + " Hz, not " + std::to_string(sampleRate) + " Hz";
    return std::nullopt;
}

namespace {

// The library's state; it may be refused, and is only ever destroyed when it was made.
struct LibraryState {
    explicit LibraryState(ebur128_state* made) : state(made) {}
    ~LibraryState()
    {
        if (state)
            ebur128_destroy(&state);
    }
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
    ebur128_state* state;
};

// Hands the library frames; it refuses them only when memory runs short.
void addToLibrary(ebur128_state* state, const float* samples, std::size_t frames)
{
    if (ebur128_add_frames_float(state, samples, frames) != EBUR128_SUCCESS)
        throw std::bad_alloc();
}

} // namespace

struct LoudnessMeter::State : LibraryState {
    using LibraryState::LibraryState;
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, bool truePeak) : sampleRate(sampleRate)
{
    if (std::optional<std::string> why = unmeasurableFormat(channels, sampleRate))
        throw Exception(*why, *why);
    if (truePeak)
        peakMeter.emplace(channels, sampleRate);
    if (channels <= KWeightedLoudness::MostChannels) {
        own.emplace(channels, sampleRate);
        return;
    }
    r128 = std::make_unique<State>(
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I));
    if (!r128->state) // the format is one it measures, so only memory can be short
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* samples, std::size_t count)
{
    if (count == 0)
        return;
    if (own)
        own->add(samples, count);
    else
        addToLibrary(r128->state, samples, count);
    if (peakMeter)
        peakMeter->add(samples, count);
    frames += count;
}

double LoudnessMeter::seconds() const { return static_cast<double>(frames) / sampleRate; }

bool LoudnessMeter::integrated() const { return seconds() >= ShortestIntegrated; }

std::optional<double> LoudnessMeter::loudness() const
{
    if (own && frames == 0)
        return std::nullopt;
    if (own)
        return integrated() ? own->integrated() : own->whole();
    double loudness = Silence;
    if (integrated()) {
        if (ebur128_loudness_global(r128->state, &loudness) != EBUR128_SUCCESS)
            return std::nullopt;
    } else {
        // The whole sound as one block. The library measures the last whole milliseconds it holds
        // (it keeps 400 ms, more than any shorter sound); a window just longer than the sound
        // takes all of it and the silence before it, whose share of the mean is taken out again.
        if (frames == 0)
            return std::nullopt;
        const auto rate = static_cast<unsigned long>(sampleRate);
        const unsigned long window = (frames * 1000 + rate - 1) / rate;
        if (ebur128_loudness_window(r128->state, window, &loudness) != EBUR128_SUCCESS)
            return std::nullopt;
        loudness += 10 * std::log10(double(rate * window / 1000) / double(frames));
    }
    return std::isfinite(loudness) ? loudness : Silence;
}

double LoudnessMeter::truePeak() const { return peakMeter ? peakMeter->peak() : 0; }

double measureTruePeak(const float* samples, std::size_t frames, int channels, int sampleRate)
{
    if (std::optional<std::string> why = unmeasurableFormat(channels, sampleRate))
        throw Exception(*why, *why);
    TruePeakMeter meter(channels, sampleRate);
    meter.add(samples, frames);
    return meter.peak();
}

std::optional<double> medianLoudness(std::vector<double> loudness)
{
    std::erase_if(loudness, [](double level) { return !std::isfinite(level); });
    if (loudness.empty())
        return std::nullopt;
    std::sort(loudness.begin(), loudness.end());
    const std::size_t middle = loudness.size() / 2;
    return loudness.size() % 2 ? loudness[middle] : (loudness[middle - 1] + loudness[middle]) / 2;
}
