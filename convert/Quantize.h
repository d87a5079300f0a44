#pragma once

// Samples at full scale ±1 as a WAV file stores them: integers of 8 (unsigned), 16, 24 or 32 bits,
// little-endian, or floats. A reduction to 8 or 16 bits adds triangular (TPDF) dither of one step
// to every sample but silence (what rounds to zero), so that quiet passages keep no pattern of
// rounding and silence gains no hiss; every integer is clamped to what its size holds.

#include <cstdint>
#include <vector>

class Quantizer {
public:
    // `bits` of integers, or with `floating` 32 or 64 bits of floats; without `dithered`, a
    // reduction only rounds, so that a sample read from such a file is written back as it was.
    explicit Quantizer(int bits, bool floating = false, bool dithered = true);
    void put(float sample, std::vector<std::uint8_t>& out);
    // The most a sample can move in quantization, at full scale ±1: half a step of rounding, and
    // the dither's step where there is one.
    double largestError() const;

private:
    int bits;
    bool floating;
    double scale;
    double lowest;
    double highest;
    bool dither;
    // The dither's noise, from a fast generator (xorshift64*): a run of it needs no more than that.
    std::uint64_t state = 0x5A11DEADBEEF1234u;
    double half(); // uniform, -0.5 to 0.5
};
