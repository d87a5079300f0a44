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

// Sums over the cells compared, band by band.
struct BandSums {
    std::array<double, FeatureBands> count {}, x {}, y {}, xx {}, yy {}, xy {};
    void add(std::size_t b, double mine, double theirs)
    {
        count[b] += 1;
        x[b] += mine;
        y[b] += theirs;
        xx[b] += mine * mine;
        yy[b] += theirs * theirs;
        xy[b] += mine * theirs;
    }
};

// The score of the entry's frames from `entryFrom` against the clip's from `clipFrom`, over
// `frames` frames: only where the entry sounds, and only its bands that stand near its loudest.
double scoreOver(const Features& clip, std::size_t clipFrom, const Features& entry, std::size_t entryFrom, std::size_t frames,
                 float entryPeak)
{
    BandSums sums;
    for (std::size_t t = 0; t < frames; ++t) {
        const std::size_t e = entryFrom + t;
        if (entry.loudest[e] < entryPeak - SoundingRange)
            continue;
        const float* mine = entry.frame(e);
        const float* theirs = clip.frame(clipFrom + t);
        const float top = *std::max_element(mine, mine + FeatureBands);
        for (std::size_t b = 0; b < std::size_t(FeatureBands); ++b)
            if (mine[b] >= top - BandRange)
                sums.add(b, mine[b], theirs[b]);
    }
    double shared = 0, spreadX = 0, spreadY = 0, cells = 0;
    for (std::size_t b = 0; b < std::size_t(FeatureBands); ++b) {
        const double n = sums.count[b];
        if (n < 2)
            continue;
        shared += sums.xy[b] - sums.x[b] * sums.y[b] / n;
        spreadX += sums.xx[b] - sums.x[b] * sums.x[b] / n;
        spreadY += sums.yy[b] - sums.y[b] * sums.y[b] / n;
        cells += n;
    }
    // A stretch with no shape to speak of (under 1 dB on average) is no sound to match.
    if (cells < 2 || spreadX < cells || spreadY < cells)
        return 0;
    // The correlation, weighed by how much was compared: a long stretch that agrees says more
    // than a short one.
    const double r = std::clamp(shared / std::sqrt(spreadX * spreadY), -0.999, 0.999);
    return std::atanh(r) * std::sqrt(cells / FeatureBands) / 10;
}

} // namespace

std::vector<double> scoresAlong(const Features& clip, const Features& entry, std::size_t shortest)
{
    const bool entryShorter = entry.frames <= clip.frames;
    const std::size_t frames = std::min(clip.frames, entry.frames);
    if (frames < shortest || frames == 0)
        return {};
    const float peak = *std::max_element(entry.loudest.begin(), entry.loudest.end());
    std::vector<double> scores(std::max(clip.frames, entry.frames) - frames + 1);
    for (std::size_t at = 0; at < scores.size(); ++at)
        scores[at] = entryShorter ? scoreOver(clip, at, entry, 0, frames, peak) : scoreOver(clip, 0, entry, at, frames, peak);
    return scores;
}

Alignment bestAlignment(const Features& clip, const Features& entry, std::size_t shortest)
{
    const std::vector<double> scores = scoresAlong(clip, entry, shortest);
    if (scores.empty())
        return {};
    const auto best = std::size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
    const bool entryShorter = entry.frames <= clip.frames;
    return {scores[best], entryShorter ? best : 0, entryShorter ? 0 : best, std::min(clip.frames, entry.frames)};
}
