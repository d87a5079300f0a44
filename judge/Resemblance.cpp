#include "judge/Resemblance.h"

#include "convert/SoundReader.h"
#include "convert/Sounding.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// How far from where the silences put it the kept part may begin, in frames: a gain moves where
// a quiet start leaves the silence by a few.
constexpr std::int64_t Search = 32;

struct Decoded {
    int rate = 0;
    int channels = 0;
    float code = 0; // a step of the stored codes, for what quantization adds
    std::vector<float> samples;
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

std::optional<Decoded> decode(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    if (!reader.opened())
        return std::nullopt;
    Decoded sound {reader.sampleRate(), reader.channels(), reader.floating() ? 1.0f / 32768 : 1.0f - reader.fullScale(), {}};
    std::vector<float> block(std::size_t(4096 * sound.channels));
    while (const std::int64_t got = reader.read(block.data(), 4096))
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * sound.channels);
    for (float sample : sound.samples)
        if (!std::isfinite(sample))
            return std::nullopt;
    return sound;
}

// The best fit of the new sound's sounding part as the old one's, from frame `shift` of it, times
// one gain less an offset in each channel; and what is left over, against what quantization leaves.
struct Fit {
    double gain = 0;
    double offset = 0; // of the channel furthest from zero, in the old sound's scale
    bool holds = false;
};

Fit fitAt(const Decoded& was, const Decoded& now, std::int64_t shift, std::int64_t from, std::int64_t to)
{
    const auto channels = std::size_t(now.channels);
    const double count = double(to - from);
    std::vector<double> oldMean(channels, 0.0), newMean(channels, 0.0);
    for (std::int64_t f = from; f < to; ++f)
        for (std::size_t c = 0; c < channels; ++c) {
            oldMean[c] += was.samples[std::size_t(f + shift) * channels + c] / count;
            newMean[c] += now.samples[std::size_t(f) * channels + c] / count;
        }
    double together = 0, oldPower = 0, newPower = 0;
    for (std::int64_t f = from; f < to; ++f)
        for (std::size_t c = 0; c < channels; ++c) {
            const double o = was.samples[std::size_t(f + shift) * channels + c] - oldMean[c];
            const double n = now.samples[std::size_t(f) * channels + c] - newMean[c];
            together += o * n;
            oldPower += o * o;
            newPower += n * n;
        }
    if (oldPower <= 0 || together <= 0)
        return {};
    Fit fit;
    fit.gain = together / oldPower;
    const double leftOver = newPower - fit.gain * together;
    // Rounding and dither leave about a quarter of a code squared in each sample; a code is allowed.
    const double quantization = double(now.code) * now.code + double(was.code) * was.code * fit.gain * fit.gain;
    fit.holds = leftOver <= count * double(channels) * quantization + 1e-6 * newPower;
    for (std::size_t c = 0; c < channels; ++c) {
        const double removed = oldMean[c] - newMean[c] / fit.gain;
        if (std::fabs(removed) > std::fabs(fit.offset))
            fit.offset = removed;
    }
    return fit;
}

} // namespace

std::optional<SoundRepair> repairBetween(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                                         std::size_t afterSize)
{
    const std::optional<Decoded> was = decode(before, beforeSize), now = decode(after, afterSize);
    if (!was || !now || was->rate != now->rate || was->channels != now->channels || now->frames() > was->frames())
        return std::nullopt;
    const Sounding wasSpan = findSounding(was->samples.data(), was->frames(), was->channels, was->rate, was->code);
    const Sounding nowSpan = findSounding(now->samples.data(), now->frames(), now->channels, now->rate, now->code);
    if (wasSpan.silent() || nowSpan.silent())
        return std::nullopt;
    // Where the kept part may begin in the old sound: at its start (nothing cut before it), where
    // all that was cut was cut before it, or as far before its start, or its end, as the new
    // sound's pads; a gain moves where a quiet sound leaves its silences by a few frames.
    const std::int64_t shorter = was->frames() - now->frames();
    const std::int64_t guesses[] = {0, shorter, wasSpan.start - nowSpan.start,
                                    shorter - ((was->frames() - wasSpan.end) - (now->frames() - nowSpan.end))};
    for (std::int64_t step = 0; step <= 2 * Search; ++step)
        for (const std::int64_t guess : guesses) {
            const std::int64_t shift = guess + (step % 2 ? (step + 1) / 2 : -step / 2);
            if (shift < 0 || shift > shorter)
                continue;
            const Fit fit = fitAt(*was, *now, shift, nowSpan.start, nowSpan.end);
            if (fit.holds)
                return SoundRepair {20 * std::log10(fit.gain), double(shift) / was->rate,
                                    double(shorter - shift) / was->rate, fit.offset};
        }
    return std::nullopt;
}
