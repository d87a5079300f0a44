#pragma once

// Where a sound sounds and where it rests. Silence is silence whatever level it rests at: a
// stretch whose samples all stay within the silence threshold of one resting level (their band
// is at most twice the threshold wide, and never narrower than three of the format's codes) is
// silent, so that a late start riding on an offset is
// still a late start. The sounding part runs from the first frame that leaves the silence
// before it to the last one before the silence after it; a sound's DC offset is its mean while
// it sounds, and a removal of it is judged, and made, on that part alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Samples at or below this level (-60 dBFS) from their resting level are silence.
constexpr double SilenceThreshold = 0.001;
// A sounding part shorter than this holds a click or a blip, whose mean is its shape, not an offset.
constexpr double ShortestOffsetSpan = 0.020;
// A stretch at either end shorter than this (beside the frames that settle) is part of the sound,
// not a silence: a wave cut off near its crest rests within the threshold for a few samples.
constexpr double ShortestSilence = 0.005;
// The first and the last samples of a sound may settle for this long into a silence that rests off
// zero: a file that starts or ends off zero rings there once resampled, and a cut's fade rises
// from zero to the level its pad rests at. They belong to that silence; before a silence at zero
// they are a click, and sound.
constexpr double Settling = 0.004;

// One channel of the sounding part.
struct ChannelSpan {
    double mean = 0;       // over the sounding part
    double restBefore = 0; // the resting level of the silence before it; 0 where there is none
    double restAfter = 0;  // and after it
    float first = 0;       // the first sounding sample
    float last = 0;        // the last
    float before = 0;      // the sample of the silence before the first; 0 where there is none
    float after = 0;       // and after the last
    float low = 0;         // the lowest sounding sample
    float high = 0;        // the highest
};

struct Sounding {
    int rate = 0;
    float band = 2 * float(SilenceThreshold); // the widest band of samples that is still silence
    std::int64_t frames = 0;
    std::int64_t start = 0; // the first sounding frame; `frames` for a silent sound
    std::int64_t end = 0;   // one past the last
    double ownStep = 0;     // the largest step from one sample to the next while it sounds
    std::vector<ChannelSpan> channels;

    bool silent() const { return start >= end; }
    // The mean of the channel that strays furthest from zero while it sounds.
    double offset() const;
    // True when the offset is a level the sound rides on, which a removal takes away: the sound
    // lasts long enough to tell an offset from its shape, still sounds once it is centred, and,
    // with each silence at its end brought to rest at zero, meets it with no step larger than its
    // own steps or than the step it made there before. A removal never turns a sound into silence
    // or adds a click.
    bool offsetRemovable() const;
};

// Gives back `count` frames from frame `from` into `samples` (count × channels floats): the sound
// is read again where its end is looked for.
using ReadAgain = std::function<void(std::int64_t from, std::int64_t count, float* samples)>;

// Finds the sounding part of a sound given block by block, in one pass: the silence before it is
// found as the blocks come, the silence after it from what each stretch of frames held, and only
// the stretches where the sound ends are read again.
class SoundingFinder {
public:
    // `code`: a step of the stored codes, which sets the narrowest silence; 0 for floats.
    SoundingFinder(int channels, int rate, float code = 0);
    void add(const float* samples, std::int64_t frames);
    Sounding finish(const ReadAgain& readAgain);

private:
    // What the frames of one stretch held from the sounding part's start on.
    struct Stretch {
        std::vector<double> sums;
        std::vector<float> low, high;
        double step = 0; // the largest step into and within it
    };
    // The frames of the sounding part in the stretch where it ends.
    struct EndStretch {
        std::int64_t end = 0;
        Stretch held;
        std::vector<float> last;
    };
    bool stillSilent(const float* samples) const;
    bool settlesIntoSilence() const;
    bool endsAt(std::int64_t end, std::int64_t settled, const std::vector<float>& tailLow, const std::vector<float>& tailHigh,
                const ReadAgain& readAgain) const;
    void startAt(const float* samples);
    void startFromTheFirst();
    void addSounding(const float* samples, std::int64_t count, std::int64_t at);
    void findEnd(const ReadAgain& readAgain);
    std::optional<EndStretch> endIn(std::size_t k, std::int64_t to, std::vector<float>& tailLow,
                                    std::vector<float>& tailHigh, const ReadAgain& readAgain) const;
    void takeSounding(const Stretch& held, std::size_t before, std::int64_t end, const std::vector<float>& last);
    std::int64_t stretchStart(std::size_t k) const;

    int channelCount;
    std::int64_t shortestSilence; // frames
    std::int64_t settling;        // frames
    Sounding sounding;
    bool started = false;
    std::vector<float> leadLow, leadHigh; // the band of the silence before the start, once settled
    std::vector<float> lead;              // its first frames, while too short to be a silence
    std::vector<float> previous;          // the frame before the one at hand
    std::vector<Stretch> stretches;
    std::int64_t frame = 0;
};

// The sounding part of samples held whole (interleaved).
Sounding findSounding(const float* samples, std::int64_t frames, int channels, int rate, float code = 0);
