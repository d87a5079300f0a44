/*
 * Turns samples into decibel levels by band and frame. featuresOf cuts the sound into overlapping
 * windows, has bandEnergies sum each window's Fourier bins into bands, and draws from the levels
 * the loudest band, the mean and the count of bands near the loudest. medianBands works on a
 * finished Features. Calls share just the band edges, computed once, so several threads may run
 * them together.
 */
#include "identify/Features.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using Transform = std::unique_ptr<kiss_fftr_state, void (*)(void*)>;

// The first bin of each band, and one past the last band's end: bands evenly spaced in pitch.
std::array<int, FeatureBands + 1> bandEdges()
{
    std::array<int, FeatureBands + 1> edges {};
    // A bin is 8000 / 512 = 15.625 Hz wide. The first edge, 100 Hz, falls at 6.4 and so on bin 6;
    // band PhoneBand begins at 19.2, bin 19; the last edge is 217.6, bin 218, within the 257 bins
    // the transform yields.
    const double lowest = 100, phoneLowest = 300, highest = 3400, binWidth = 8000.0 / FeatureWindow;
    for (int band = 0; band <= FeatureBands; ++band) {
        const double hz = band < PhoneBand
                              ? lowest * std::pow(phoneLowest / lowest, double(band) / PhoneBand)
                              : phoneLowest * std::pow(highest / phoneLowest, double(band - PhoneBand) / (FeatureBands - PhoneBand));
        edges[std::size_t(band)] = int(std::lround(hz / binWidth));
    }
    // Two edges rounded to the same bin would leave a band with no energy, stuck at the floor
    // level. Pushing the later one up keeps the edges strictly rising.
    for (std::size_t band = 1; band < edges.size(); ++band)
        edges[band] = std::max(edges[band], edges[band - 1] + 1); // every band holds a bin
    return edges;
}

} // namespace

namespace {

// Each frame's energy in each band, frame by frame.
std::vector<double> bandEnergies(const std::vector<float>& samples, std::size_t frames)
{
    static const std::array<int, FeatureBands + 1> edges = bandEdges();
    std::array<float, FeatureWindow> window {}, hann {};
    for (int i = 0; i < FeatureWindow; ++i)
        hann[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (FeatureWindow - 1)));
    // kiss_fftr writes to scratch space inside its state, so threads cannot share one: each call
    // allocates its own.
    Transform transform(kiss_fftr_alloc(FeatureWindow, 0, nullptr, nullptr), KISS_FFT_FREE);
    std::array<kiss_fft_cpx, FeatureWindow / 2 + 1> bins {};
    std::vector<double> energies(frames * FeatureBands);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < FeatureWindow; ++i)
            window[std::size_t(i)] = samples[frame * FeatureHop + std::size_t(i)] * hann[std::size_t(i)];
        kiss_fftr(transform.get(), window.data(), bins.data());
        for (int band = 0; band < FeatureBands; ++band)
            for (int bin = edges[std::size_t(band)]; bin < edges[std::size_t(band) + 1]; ++bin) {
                const kiss_fft_cpx& at = bins[std::size_t(bin)];
                energies[frame * FeatureBands + std::size_t(band)] += double(at.r) * at.r + double(at.i) * at.i;
            }
    }
    return energies;
}

} // namespace

Features featuresOf(const std::vector<float>& samples)
{
    Features features;
    // Less than one window gives no frames; without this test the unsigned subtraction below would
    // wrap to a huge count.
    if (samples.size() < std::size_t(FeatureWindow))
        return features;
    // 2400 samples give 1888 / 64 + 1 = 30 frames; the last ends at sample 2368 and the 32 left
    // over are dropped.
    features.frames = (samples.size() - FeatureWindow) / FeatureHop + 1;
    std::vector<double> energies = bandEnergies(samples, features.frames);
    features.levels.resize(features.frames * FeatureBands);
    features.loudest.resize(features.frames);
    features.mean.resize(features.frames);
    features.loudBands.resize(features.frames);
    for (std::size_t frame = 0; frame < features.frames; ++frame) {
        float* levels = features.levels.data() + frame * FeatureBands;
        // A floor 100 dB under full scale: digital silence is a level too, and the same everywhere.
        for (int band = 0; band < FeatureBands; ++band)
            levels[band] = float(10 * std::log10(energies[frame * FeatureBands + std::size_t(band)] + 1e-6));
        features.loudest[frame] = *std::max_element(levels, levels + FeatureBands);
        // The loudest band counts itself, so this is at least 1.
        features.loudBands[frame] = float(std::count_if(levels, levels + FeatureBands, [&](float level) {
            return level >= features.loudest[frame] - NearLoudest;
        }));
        float mean = 0;
        for (int band = 0; band < FeatureBands; ++band)
            mean += levels[band];
        features.mean[frame] = mean / FeatureBands;
    }
    return features;
}

std::vector<float> medianBands(const Features& features)
{
    std::vector<float> median(features.frames);
    for (std::size_t frame = 0; frame < features.frames; ++frame) {
        std::array<float, FeatureBands> sorted {};
        std::copy(features.frame(frame), features.frame(frame) + FeatureBands, sorted.begin());
        // nth_element reorders what it works on, hence the copy. Of 54 bands it picks index 27,
        // the upper of the two middle ones.
        std::nth_element(sorted.begin(), sorted.begin() + FeatureBands / 2, sorted.end());
        median[frame] = sorted[FeatureBands / 2];
    }
    return median;
}
