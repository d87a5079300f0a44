#include "identify/Matching.h"

#include <algorithm>
#include <cmath>

namespace {

// How far under its loudest frame a frame of the shorter sound still counts as sounding.
constexpr float SoundingRange = 35;

// The frames of `sound` that sound.
std::vector<std::size_t> soundingFrames(const Features& sound)
{
    const std::vector<float>& loudest = sound.loudest;
    const float peak = sound.frames ? *std::max_element(loudest.begin(), loudest.end()) : 0;
    std::vector<std::size_t> frames;
    for (std::size_t t = 0; t < sound.frames; ++t)
        if (loudest[t] >= peak - SoundingRange)
            frames.push_back(t);
    return frames;
}

// The shorter sound's own sums over its sounding frames: each band's, and all values squared.
struct ShorterSums {
    std::vector<std::size_t> frames;
    float sums[FeatureBands] = {};
    double spread = 0; // the sum of squares less each band's mean: its variance times the count
};

ShorterSums sumsOf(const Features& shorter)
{
    ShorterSums sums {soundingFrames(shorter)};
    double squares = 0;
    for (std::size_t t : sums.frames)
        for (int b = 0; b < FeatureBands; ++b) {
            const float level = shorter.frame(t)[b];
            sums.sums[b] += level;
            squares += double(level) * level;
        }
    const double count = double(sums.frames.size());
    sums.spread = squares;
    for (float sum : sums.sums)
        sums.spread -= double(sum) * sum / count;
    return sums;
}

// The score of `shorter` laid over `longer` from frame `at`.
double scoreAt(const Features& shorter, const ShorterSums& own, const Features& longer, std::size_t at)
{
    float sums[FeatureBands] = {};
    double squares = 0, products = 0;
    for (std::size_t t : own.frames) {
        const float* mine = shorter.frame(t);
        const float* theirs = longer.frame(at + t);
        for (int b = 0; b < FeatureBands; ++b) {
            sums[b] += theirs[b];
            squares += double(theirs[b]) * theirs[b];
            products += double(mine[b]) * theirs[b];
        }
    }
    const double count = double(own.frames.size());
    double spread = squares, shared = products;
    for (int b = 0; b < FeatureBands; ++b) {
        spread -= double(sums[b]) * sums[b] / count;
        shared -= double(own.sums[b]) * sums[b] / count;
    }
    // A stretch with no shape to speak of (under 1 dB on average) is no sound to match.
    const double least = count * FeatureBands;
    if (spread < least || own.spread < least)
        return 0;
    return shared / std::sqrt(spread * own.spread);
}

} // namespace

std::vector<double> scoresAlong(const Features& clip, const Features& entry, std::size_t shortest)
{
    const bool entryShorter = entry.frames <= clip.frames;
    const Features& shorter = entryShorter ? entry : clip;
    const Features& longer = entryShorter ? clip : entry;
    if (shorter.frames < shortest || shorter.frames == 0)
        return {};
    const ShorterSums own = sumsOf(shorter);
    std::vector<double> scores(longer.frames - shorter.frames + 1);
    for (std::size_t at = 0; at < scores.size(); ++at)
        scores[at] = scoreAt(shorter, own, longer, at);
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
