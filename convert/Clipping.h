#pragma once

// Clipping, wherever it is: samples on a flattened top at the format's full scale, and flat
// peaks below it, where a clipped sound was lowered afterwards, with or without dither, or
// resampled.
//
// A flat peak is a run of samples that stays within a narrow band (1% of its level, and never
// narrower than a few of the finest steps the sound takes: codes of dither noise, or the codes of
// 8 bits kept in 16) and that the sound enters and leaves steeply. A
// smooth crest also stays in such a band for a while, but near its top it is a parabola: at
// as many samples beyond the band as half its length (at most 8), it departs from the band's
// level by no more than about four times the band's width, whatever its pitch or level. A
// clipped top is met by the wave at its full slope and departs by far more. The runs that count
// lie near the sound's peak (at three quarters of it or above), so that silences cut steeply are
// no clipping, and at one level (within 2% of it), since a clipper flattens every peak alike
// while noise makes such a run now and then at any level.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct ClippingFound {
    // Samples on a flattened top: two or more in a row at the format's full scale.
    std::int64_t clippedSamples = 0;
    // Samples on flat peaks, at full scale or below it, and the level of the highest, in dBFS.
    std::int64_t flatPeakSamples = 0;
    double flatPeakLevel = 0;
    float peak = 0; // the largest sample, against full scale
    // Flat peaks that lie at full scale, dither around them: the clipping of a sound dithered after.
    bool atFullScale() const { return flatPeakLevel > -0.1; }
};

// Samples on flat peaks, of all channels, that mark a sound as clipped below full scale.
constexpr std::int64_t FlatPeakSamples = 8;

class ClippingFinder {
public:
    // `top`: the largest value a stored sample holds; `step`: between two neighbouring codes of
    // the stored samples, 0 for floats, which cannot clip where they are stored.
    ClippingFinder(int channels, float top, float step);
    // Hears of each frame of a block where a sample adds to the count at full scale (for a
    // waveform's marks).
    using ClippedAt = std::function<void(std::int64_t frame, std::size_t channel)>;
    // Interleaved frames.
    void addFrames(const float* samples, std::int64_t frames, const ClippedAt& clippedAt = {});
    ClippingFound finish();

private:
    static constexpr int Behind = 16; // samples each channel keeps of what came before
    struct Pending {
        float level;
        float band;
        std::int64_t length;
        float departedBefore;
        std::int64_t wait;   // samples still to come before the one it is judged by
        float furthestAfter; // that sample's departure from the level
    };
    struct Channel {
        float history[Behind] = {};
        std::uint64_t seen = 0;
        float low = 0, high = 0, band = 0;
        std::int64_t length = 0;
        float before[8] = {}; // the samples before the run, nearest first, once it is long enough to count
        std::int64_t beforeCount = 0;
        int atTopSign = 0; // the run of samples at full scale
        int atTopLength = 0;
        std::vector<Pending> pending;
    };
    struct FlatRun {
        float level;
        std::int64_t length;
    };
    struct Cluster {
        std::int64_t samples = 0;
        float level = 0;
    };
    int take(Channel& channel, float sample);
    std::int64_t takeQuiet(Channel& channel, const float* samples, std::size_t stride, std::int64_t frames);
    void takePending(Channel& channel, float sample);
    void endRun(Channel& channel, float next);
    void judge(const Pending& run);
    Cluster largestCluster(const std::vector<float>& levels, const std::vector<std::int64_t>& lengths) const;

    std::vector<Channel> channels;
    float top;
    float step;
    float code;   // the finest step a sample can take: a code, or for floats one of 16 bits
    float finest; // the smallest step between two samples so far, from 8 bits' code down to `code`
    float peak = 0;
    std::int64_t clipped = 0;
    std::vector<FlatRun> runs; // the flat peaks found, at any level
    static constexpr std::size_t KeptRuns = 4096;
    std::size_t sweepAt = KeptRuns;
};
