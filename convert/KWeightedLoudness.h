#pragma once

// The loudness of ITU-R BS.1770 / EBU R128 for one or two channels, measured here in one pass
// beside the other per-sample measures: each channel K-weighted (a high shelf at 1.68 kHz, then a
// high pass at 38 Hz, both biquads in double precision with the coefficients for the sound's own
// rate), its squares summed in steps of 100 ms, and every 400 ms block of four steps kept for the
// gates. Left and right weigh alike; a mono sound weighs as one channel.

#include <cstddef>
#include <vector>

class KWeightedLoudness {
public:
    static constexpr int MostChannels = 2;

    KWeightedLoudness(int channels, int sampleRate);

    // Interleaved samples at full scale ±1.
    void add(const float* samples, std::size_t frames);

    // The integrated loudness in LUFS: the mean of the 400 ms blocks above -70 LUFS, and of those
    // no more than 10 LU below that mean; minus infinity where no block passes.
    double integrated() const;
    // The mean square of the whole sound as one block, in LUFS (minus infinity for silence).
    double whole() const;

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    // Direct form I: each filter's last two inputs and outputs, newest first, for each channel.
    struct State {
        double in[2][MostChannels] = {};      // the samples
        double shelved[2][MostChannels] = {}; // the shelf's outputs, the high pass's inputs
        double out[2][MostChannels] = {};     // the high pass's outputs
    };
    template <int Channels> double squaresOf(const float* samples, std::size_t frames);
    void endStep();

    int channels;
    Biquad shelf {};
    Biquad highPass {};
    State state;
    std::size_t stepFrames;      // 100 ms of frames
    std::size_t framesInStep = 0;
    double stepSum = 0;          // of squares in the step under way, over the channels
    double steps[4] = {0, 0, 0, 0}; // the last four steps' sums
    std::size_t stepsDone = 0;
    double total = 0;            // of squares over the whole sound
    std::size_t frames = 0;
    std::vector<double> blocks = {}; // mean squares of the blocks that pass the absolute gate
};
