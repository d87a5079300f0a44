#pragma once

// The stretches of a sound that can hold its true peak, handed on to an oversampling meter so
// that it oversamples them alone. An interpolator's output is at most its gain bound times the
// largest sample it reads, so a stretch whose samples all lie far enough below the highest sample
// seen so far cannot reach it, and is passed over. Each stretch handed on comes with the frames
// before it and after it that the interpolator reads, so that its oversampled values are the ones
// the whole sound gives; what the meter makes of the joins between stretches stays below half the
// highest sample, under any true peak.

#include <cstddef>
#include <functional>
#include <vector>

class TruePeakStretches {
public:
    // The most an interpolator's output exceeds the largest sample it reads from: 12 dB, far
    // above what libebur128's interpolators give for any run of samples (at most 7.1 dB, of its
    // 2x one; see its test).
    static constexpr double GainBound = 4.0;
    // The frames before and after a stretch that the interpolator reads, and more.
    static constexpr std::size_t Context = 64;
    // Stretches are judged this many frames at a time.
    static constexpr std::size_t Block = 512;

    using Feed = std::function<void(const float* samples, std::size_t frames)>;
    TruePeakStretches(int channels, Feed feed);

    // Interleaved samples, block by block as they are read.
    void add(const float* samples, std::size_t frames);

private:
    void take(const float* samples, std::size_t frames);
    void keep(const float* samples, std::size_t frames);

    std::size_t channels;
    Feed feed;
    float highest = 0;           // the largest sample so far
    bool feeding = false;        // the last block was handed on
    std::size_t tailLeft = 0;    // frames still to hand on after it
    std::vector<float> recent;   // the last Context frames, interleaved
};
