#pragma once

// The true peak of a sound as EBU R128 meters take it, and as libebur128 gives it to the last bit:
// each channel oversampled four times below 96 kHz and twice below 192 kHz by the same 49-tap
// Hann-windowed sinc interpolator, its output rounded to float, and the highest magnitude of that
// and of the samples themselves. It runs over many samples at once, where the library takes one
// sample at a time: the report and every repair that raises a sound measure it.

#include <cstddef>
#include <utility>
#include <vector>

class TruePeakMeter {
public:
    TruePeakMeter(int channels, int sampleRate);

    // Takes interleaved samples at full scale ±1, block by block.
    void add(const float* samples, std::size_t frames);
    // The highest true peak of any channel so far, against full scale (1.0 is 0 dBFS).
    double peak() const { return highest; }

private:
    void addChannel(const float* samples, std::size_t frames, std::size_t channel);

    std::size_t channels;
    int factor;                             // 4, 2, or 1 at 192 kHz and above: no oversampling
    std::vector<std::vector<float>> recent; // each channel's last samples, which the next block's outputs read
    std::vector<float> line;                // one channel's recent samples and block, in a row
    std::vector<float> largest;             // of each stretch of the block, its largest sample
    std::vector<std::pair<float, std::size_t>> order; // the stretches, by the largest sample they read
    double highest = 0;
};
