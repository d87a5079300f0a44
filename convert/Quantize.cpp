#include "convert/Quantize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Quantizer::Quantizer(int bits, bool floating, bool dithered)
    // Full scale is 2^(bits-1), as a decoder reads the codes: a sound written and read again keeps
    // its level. The top code falls one step short of +1.0, where a sample clamps.
    : bits(bits), floating(floating), scale(std::ldexp(1.0, bits - 1)), lowest(-scale), highest(scale - 1),
      dither(dithered && !floating && bits <= 16)
{
}

double Quantizer::half()
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return double((state * 0x2545F4914F6CDD1Du) >> 11) * 0x1.0p-53 - 0.5;
}

void Quantizer::put(float sample, std::vector<std::uint8_t>& out)
{
    if (floating) {
        std::uint8_t bytes[8];
        if (bits == 64) {
            const double wide = sample;
            std::memcpy(bytes, &wide, sizeof wide);
        } else {
            std::memcpy(bytes, &sample, sizeof sample);
        }
        out.insert(out.end(), bytes, bytes + bits / 8);
        return;
    }
    // Samples were refused unless they were numbers; one that a filter pushed past the largest
    // float still has a sign, and clamps to the end it lies past.
    // Silence stays silent: dither on what rounds to nothing would be hiss where there was none.
    const double scaled = sample * scale;
    double value = scaled + (dither && std::fabs(scaled) >= 0.5 ? half() + half() : 0.0);
    if (std::isnan(value))
        value = 0;
    auto level = static_cast<std::int64_t>(std::clamp(std::round(value), lowest, highest));
    if (bits == 8) {
        out.push_back(static_cast<std::uint8_t>(level + 128));
        return;
    }
    for (int byte = 0; byte < bits / 8; ++byte)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(level) >> (8 * byte)));
}

double Quantizer::largestError() const { return floating ? 0.0 : (dither ? 1.5 : 0.5) / scale; }
