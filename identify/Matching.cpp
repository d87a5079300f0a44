#include "identify/Matching.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// How far under its loudest frame a frame of the entry still counts as sounding, and how far
// under a frame's loudest band a band of it still counts: what lies lower, a recording's noise
// covers.
constexpr float SoundingRange = 35;
constexpr float BandRange = 20;
// The cells a band needs to be centred on a mean of its own.
constexpr double OwnMeanCells = 10;
// How much the length compared counts: a score grows as that power of it.
constexpr double LengthPower = 0.35;

// How many cells of a band a frame's mean level over every band counts as: the rise and fall of
// the bands the entry's own cells leave out.
constexpr double LoudnessWeight = 0.5;

// Sums over the cells compared, band by band, and last of the frames' loudness.
struct BandSums {
    std::array<double, FeatureBands + 1> count {}, x {}, y {}, xx {}, yy {}, xy {};
    void add(std::size_t b, double mine, double theirs, double weight = 1)
    {
        count[b] += weight;
        x[b] += weight * mine;
        y[b] += weight * theirs;
        xx[b] += weight * mine * mine;
        yy[b] += weight * theirs * theirs;
        xy[b] += weight * mine * theirs;
    }
};

// The score of the entry's frames from `entryFrom` against the clip's from `clipFrom`, over
// `frames` frames: only where both sound, and only the entry's bands from `firstBand` on that stand
// near its loudest.
double scoreOver(const Features& clip, std::size_t clipFrom, const Features& entry, std::size_t entryFrom, std::size_t frames,
                 float entryPeak, float clipPeak, std::size_t firstBand)
{
    BandSums sums;
    for (std::size_t t = 0; t < frames; ++t) {
        const std::size_t e = entryFrom + t;
        if (entry.loudest[e] < entryPeak - SoundingRange || clip.loudest[clipFrom + t] < clipPeak - SoundingRange)
            continue;
        const float* mine = entry.frame(e);
        const float* theirs = clip.frame(clipFrom + t);
        for (std::size_t b = firstBand; b < std::size_t(FeatureBands); ++b)
            if (mine[b] >= entry.loudest[e] - BandRange)
                sums.add(b, mine[b], theirs[b]);
        sums.add(FeatureBands, entry.mean[e], clip.mean[clipFrom + t], LoudnessWeight);
    }
    // A band compared over enough frames is centred on its own mean; the few cells of the others
    // (a sweep passes through each band quickly) on the mean of them all together.
    BandSums rest;
    double shared = 0, spreadX = 0, spreadY = 0, cells = 0;
    auto take = [&](const BandSums& from, std::size_t b) {
        const double n = from.count[b];
        shared += from.xy[b] - from.x[b] * from.y[b] / n;
        spreadX += from.xx[b] - from.x[b] * from.x[b] / n;
        spreadY += from.yy[b] - from.y[b] * from.y[b] / n;
        cells += n;
    };
    for (std::size_t b = 0; b < std::size_t(FeatureBands); ++b) {
        if (sums.count[b] >= OwnMeanCells) {
            take(sums, b);
            continue;
        }
        rest.count[0] += sums.count[b];
        rest.x[0] += sums.x[b];
        rest.y[0] += sums.y[b];
        rest.xx[0] += sums.xx[b];
        rest.yy[0] += sums.yy[b];
        rest.xy[0] += sums.xy[b];
    }
    if (rest.count[0] >= 2)
        take(rest, 0);
    if (sums.count[FeatureBands] >= 2)
        take(sums, FeatureBands);
    // A stretch with no shape to speak of (under 1 dB on average) is no sound to match.
    if (cells < 2 || spreadX < cells || spreadY < cells)
        return 0;
    // The correlation, weighed by how much was compared, counted in frames of 16 ms: a long
    // stretch that agrees says more than a short one.
    const double r = std::clamp(shared / std::sqrt(spreadX * spreadY), -0.999, 0.999);
    return std::atanh(r) * std::pow(cells / FeatureBands * FeatureHop / 128.0, LengthPower) / 10;
}

} // namespace

std::vector<double> scoresAlong(const Features& clip, const Features& entry, std::size_t shortest, std::size_t firstBand)
{
    const bool entryShorter = entry.frames <= clip.frames;
    const std::size_t frames = std::min(clip.frames, entry.frames);
    if (frames < shortest || frames == 0)
        return {};
    const float peak = *std::max_element(entry.loudest.begin(), entry.loudest.end());
    const float clipPeak = *std::max_element(clip.loudest.begin(), clip.loudest.end());
    std::vector<double> scores(std::max(clip.frames, entry.frames) - frames + 1);
    for (std::size_t at = 0; at < scores.size(); ++at)
        scores[at] = entryShorter ? scoreOver(clip, at, entry, 0, frames, peak, clipPeak, firstBand)
                                  : scoreOver(clip, 0, entry, at, frames, peak, clipPeak, firstBand);
    return scores;
}

Alignment bestAlignment(const Features& clip, const Features& entry, std::size_t shortest, std::size_t firstBand)
{
    const std::vector<double> scores = scoresAlong(clip, entry, shortest, firstBand);
    if (scores.empty())
        return {};
    const auto best = std::size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
    const bool entryShorter = entry.frames <= clip.frames;
    return {scores[best], entryShorter ? best : 0, entryShorter ? 0 : best, std::min(clip.frames, entry.frames)};
}
