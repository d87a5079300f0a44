#include "identify/Matching.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// How far under its loudest frame a frame of the entry still counts as sounding: what lies lower, a
// recording's noise covers. A band counts where it stands near its frame's loudest (NearLoudest).
constexpr float SoundingRange = 25;
// The cells a band needs to be centred on a mean of its own.
constexpr double OwnMeanCells = 10;
// How much the length compared counts: a score grows as that power of it.
constexpr double LengthPower = 0.5;
// The least share of the shorter sound a stretch compared covers.
constexpr double LeastShare = 0.5;
// How far above its frame's median band a band of the clip stands out in full.
constexpr float PitchContrast = 12;

// How many cells of a band a frame's mean level over every band counts as: the rise and fall of
// the bands the entry's own cells leave out.
constexpr double LoudnessWeight = 0.5;

// A stretch compared along one placing begins and ends on a block of frames: 64 ms, or more in a
// long overlap, so that no placing holds more than MostBlocks of them.
constexpr std::size_t BlockFrames = 8;
constexpr std::size_t MostBlocks = 24;

// Sums over the cells compared, band by band, and last of the frames' loudness.
struct BandSums {
    std::array<double, FeatureBands + 1> count {}, x {}, y {}, xx {}, yy {}, xy {};
    double clipCells = 0; // the clip's own loud bands over the frames compared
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

// Where the sounds lie against each other: the clip's frames from `clipFrom` over the entry's from
// `entryFrom`, and the entry's loudest frame, which sets what counts as sounding.
struct Placing {
    const Features& clip;
    const Features& entry;
    float entryPeak;
    std::size_t clipFrom = 0, entryFrom = 0;
};

// The sums of one block of frames, in single precision: a block is short, and its sums are carried
// on in double.
struct BlockSums {
    std::array<float, FeatureBands> count {}, x {}, y {}, xx {}, yy {}, xy {};
};

// Adds the cells of one frame: only the entry's bands that stand near its loudest. Without a
// branch, so that it runs a vector of bands at a time.
#define ACROSS_BANDS __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("vect-cost-model=dynamic")))
ACROSS_BANDS void addFrame(BlockSums& sums, const float* mine, const float* theirs, float least)
{
    for (std::size_t b = 0; b < std::size_t(FeatureBands); ++b) {
        const float counted = mine[b] >= least ? 1.0f : 0.0f, x = counted * mine[b], y = counted * theirs[b];
        sums.count[b] += counted;
        sums.x[b] += x;
        sums.y[b] += y;
        sums.xx[b] += x * mine[b];
        sums.yy[b] += y * theirs[b];
        sums.xy[b] += x * theirs[b];
    }
}

// Adds the cells of `frames` frames from `from` on of a placing: only where the entry sounds; and
// counts the clip's own bands that stand near its loudest there, which bound how much the stretch
// can say.
void addCells(BandSums& sums, const Placing& placing, std::size_t from, std::size_t frames)
{
    BlockSums block;
    for (std::size_t t = from; t < from + frames; ++t) {
        const std::size_t e = placing.entryFrom + t, c = placing.clipFrom + t;
        if (placing.entry.loudest[e] < placing.entryPeak - SoundingRange)
            continue;
        addFrame(block, placing.entry.frame(e), placing.clip.frame(c), placing.entry.loudest[e] - NearLoudest);
        sums.clipCells += placing.clip.loudBands[c];
        sums.add(FeatureBands, placing.entry.mean[e], placing.clip.mean[c], LoudnessWeight);
    }
    for (std::size_t b = 0; b < std::size_t(FeatureBands); ++b) {
        sums.count[b] += block.count[b];
        sums.x[b] += block.x[b];
        sums.y[b] += block.y[b];
        sums.xx[b] += block.xx[b];
        sums.yy[b] += block.yy[b];
        sums.xy[b] += block.xy[b];
    }
}

// The cells of a few bands together: their sums, or what is left of them once each is centred.
struct Cells {
    double count = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    Cells& operator+=(const Cells& other)
    {
        count += other.count, x += other.x, y += other.y, xx += other.xx, yy += other.yy, xy += other.xy;
        return *this;
    }
    // Centred on their mean.
    Cells centred() const { return {count, 0, 0, xx - x * x / count, yy - y * y / count, xy - x * y / count}; }
};

Cells cellsBetween(const BandSums& to, const BandSums& from, std::size_t b)
{
    return {to.count[b] - from.count[b], to.x[b] - from.x[b],   to.y[b] - from.y[b],
            to.xx[b] - from.xx[b],       to.yy[b] - from.yy[b], to.xy[b] - from.xy[b]};
}

// The score of centred cells, of which no more than `telling` count as evidence.
//
// How well they agree is their correlation, except where the clip's levels spread wider than the
// entry's: then it is their concordance, which also asks the spreads to match. A recording's noise
// and echo narrow a sound's rise and fall but never widen it, and without this any decay would
// match any faster one (both fall in a straight line, in decibels).
//
// That is weighed by how much was compared, counted in frames of 16 ms, so that a long stretch
// that agrees says more than a short one; but by no more cells than the clip's own loud bands
// hold, so that an entry with many bands says no more of a clip with few than the entry it is.
// A stretch with no shape to speak of (under 1 dB on average) is no sound to match.
double scoreOf(const Cells& centred, double telling)
{
    if (centred.count < 2 || centred.xx < centred.count || centred.yy < centred.count)
        return 0;
    const double spread = centred.yy > centred.xx ? (centred.xx + centred.yy) / 2 : std::sqrt(centred.xx * centred.yy);
    const double r = std::clamp(centred.xy / spread, -0.999, 0.999);
    const double cells = std::min(centred.count, telling);
    return std::atanh(r) * std::pow(cells / FeatureBands * FeatureHop / 128.0, LengthPower) / 10;
}

// The score of the cells summed in `to` and not in `from`: the better of it over every band and
// over a phone's band alone, since a phone's recording holds nothing below its band but noise.
double scoreBetween(const BandSums& to, const BandSums& from)
{
    // A band compared over enough frames is centred on its own mean; the few cells of the others
    // (a sweep passes through each band quickly) on the mean of them all together.
    Cells low, phone, lowRest, phoneRest;
    for (std::size_t b = 0; b < std::size_t(FeatureBands); ++b) {
        const Cells band = cellsBetween(to, from, b);
        if (band.count >= OwnMeanCells)
            (b < std::size_t(PhoneBand) ? low : phone) += band.centred();
        else
            (b < std::size_t(PhoneBand) ? lowRest : phoneRest) += band;
    }
    const Cells loudness = cellsBetween(to, from, FeatureBands);
    if (loudness.count >= 2)
        phone += loudness.centred();
    Cells every = low;
    every += phone;
    Cells rest = lowRest;
    rest += phoneRest;
    if (rest.count >= 2)
        every += rest.centred();
    if (phoneRest.count >= 2)
        phone += phoneRest.centred();
    const double telling = to.clipCells - from.clipCells + loudness.count;
    return std::max(scoreOf(every, telling), scoreOf(phone, telling));
}

float loudestOf(const Features& features) { return *std::max_element(features.loudest.begin(), features.loudest.end()); }

// The best stretch of `frames` frames of a placing, of `shortest` frames or more; `sums` is room
// for the running sums of its blocks.
Alignment bestStretch(const Placing& placing, std::size_t frames, std::size_t shortest, std::vector<BandSums>& sums)
{
    const std::size_t block = std::max(BlockFrames, (frames + MostBlocks - 1) / MostBlocks);
    const std::size_t blocks = (frames + block - 1) / block;
    sums.assign(blocks + 1, BandSums {});
    for (std::size_t k = 0; k < blocks; ++k) {
        sums[k + 1] = sums[k];
        addCells(sums[k + 1], placing, k * block, std::min(block, frames - k * block));
    }
    Alignment best;
    for (std::size_t first = 0; first < blocks; ++first)
        for (std::size_t last = first; last < blocks; ++last) {
            const std::size_t length = std::min(frames, (last + 1) * block) - first * block;
            if (length < shortest)
                continue;
            const double score = scoreBetween(sums[last + 1], sums[first]);
            if (best.frames == 0 || score > best.score)
                best = {score, placing.clipFrom + first * block, placing.entryFrom + first * block, length};
        }
    return best;
}

} // namespace

std::vector<double> scoresAlong(const Features& clip, const Features& entry, std::size_t shortest)
{
    const bool entryShorter = entry.frames <= clip.frames;
    const std::size_t frames = std::min(clip.frames, entry.frames);
    if (frames < shortest || frames == 0)
        return {};
    Placing placing {clip, entry, loudestOf(entry)};
    std::vector<double> scores(std::max(clip.frames, entry.frames) - frames + 1);
    for (std::size_t at = 0; at < scores.size(); ++at) {
        (entryShorter ? placing.clipFrom : placing.entryFrom) = at;
        BandSums sums;
        addCells(sums, placing, 0, frames);
        scores[at] = scoreBetween(sums, BandSums {});
    }
    return scores;
}

Alignment bestAlignment(const Features& clip, const Features& entry, std::size_t shortest)
{
    const std::size_t shorter = std::min(clip.frames, entry.frames);
    if (shorter < std::max<std::size_t>(shortest, 1))
        return {};
    shortest = std::max({shortest, std::size_t(1), std::size_t(LeastShare * double(shorter))});
    Placing placing {clip, entry, loudestOf(entry)};
    std::vector<BandSums> sums;
    // A placing by how far the entry's start lies after the clip's, from before it to after it:
    // every second one first, then the two around the best of them, since neighbours agree
    // nearly as well.
    const auto lowest = -std::ptrdiff_t(entry.frames - shortest), highest = std::ptrdiff_t(clip.frames - shortest);
    auto stretchAt = [&](std::ptrdiff_t shift) {
        placing.clipFrom = std::size_t(std::max<std::ptrdiff_t>(shift, 0));
        placing.entryFrom = std::size_t(std::max<std::ptrdiff_t>(-shift, 0));
        return bestStretch(placing, std::min(clip.frames - placing.clipFrom, entry.frames - placing.entryFrom), shortest, sums);
    };
    Alignment best;
    std::ptrdiff_t bestShift = lowest;
    auto consider = [&](std::ptrdiff_t shift) {
        const Alignment here = stretchAt(shift);
        if (best.frames == 0 || here.score > best.score) {
            best = here;
            bestShift = shift;
        }
    };
    for (std::ptrdiff_t shift = lowest; shift <= highest; shift += 2)
        consider(shift);
    const std::ptrdiff_t around = bestShift;
    for (const std::ptrdiff_t shift : {around - 1, around + 1})
        if (shift >= lowest && shift <= highest)
            consider(shift);
    return best;
}

double pitchAgreement(const Features& clip, const std::vector<float>& clipMedian, const Features& entry, const Alignment& place)
{
    const float peak = loudestOf(entry);
    double frames = 0, agreement = 0;
    for (std::size_t t = 0; t < place.frames; ++t) {
        const std::size_t e = place.entryFrame + t, c = place.clipFrame + t;
        if (entry.loudest[e] < peak - SoundingRange)
            continue;
        const float* mine = entry.frame(e);
        const auto loudest = std::size_t(std::max_element(mine + PhoneBand, mine + FeatureBands) - mine);
        frames += 1;
        const float* theirs = clip.frame(c);
        const float level = *std::max_element(theirs + std::max<std::size_t>(loudest - 1, PhoneBand),
                                              theirs + std::min<std::size_t>(loudest + 2, FeatureBands));
        agreement += std::clamp((level - clipMedian[c]) / PitchContrast, 0.0f, 1.0f);
    }
    return frames > 0 ? agreement / frames : 0;
}
