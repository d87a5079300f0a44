#include "convert/Repair.h"

#include "convert/Loudness.h"
#include "convert/Quantize.h"
#include "convert/SoundMeasures.h"
#include "convert/SoundReader.h"
#include "platform/Exception.h"
#include "sound/WAVInfo.h"
#include "sound/WAVWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A gain or a loudness this close to what is asked is what is asked: a second repair changes nothing.
constexpr double SmallestGain = 0.05;
// The most rounds of centring, trimming and gain: a raise makes a small offset grow past the
// limit, and a lowered sound may fall silent a little later at its start; a round more mends
// either, and its loudness then follows.
constexpr int Rounds = 3;

// A sound decoded whole, in the format it is stored in.
struct Decoded {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    bool floating = false;
    std::vector<float> samples; // interleaved, at full scale ±1
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

bool writable(int bits, bool floating)
{
    return floating ? bits == 32 || bits == 64 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

Decoded decode(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    Decoded sound {reader.sampleRate(), reader.channels(), inspectWAV(image, size).bitsPerSample, reader.floating(), {}};
    // As many samples as the header says, and no more than the image can hold.
    sound.samples.reserve(std::size_t(std::min<std::int64_t>(reader.frames() * sound.channels,
                                                             std::int64_t(size) / std::max(1, sound.bits / 8))));
    constexpr std::int64_t Block = 4096;
    std::vector<float> block(static_cast<std::size_t>(Block * sound.channels));
    while (const std::int64_t got = reader.read(block.data(), Block))
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * sound.channels);
    return sound;
}

// The first and the last frame with a sample above the silence threshold; -1 for a silent sound.
std::pair<std::int64_t, std::int64_t> heardSpan(const Decoded& sound)
{
    std::int64_t first = -1, last = -1;
    for (std::int64_t frame = 0; frame < sound.frames(); ++frame)
        for (int c = 0; c < sound.channels; ++c)
            if (std::fabs(sound.samples[std::size_t(frame * sound.channels + c)]) > SilenceThreshold) {
                first = first < 0 ? frame : first;
                last = frame;
                break;
            }
    return {first, last};
}

// Fades `count` frames from `start` in (rising) or out, by a raised cosine.
void fade(Decoded& sound, std::int64_t start, std::int64_t count, bool in)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const double share = 0.5 - 0.5 * std::cos(std::numbers::pi * double(in ? i : count - 1 - i) / double(count));
        for (int c = 0; c < sound.channels; ++c)
            sound.samples[std::size_t((start + i) * sound.channels + c)] *= static_cast<float>(share);
    }
}

// Trims silence longer than the request allows down to the pad, the cut faded within the pad;
// true when it cut anything. A silent sound is never trimmed to nothing.
bool trim(Decoded& sound, const RepairRequest& request, RepairPlan& plan)
{
    auto [first, last] = heardSpan(sound);
    if (first < 0)
        return false;
    const auto pad = static_cast<std::int64_t>(std::lround(TrimPad * sound.rate));
    const auto faded = std::max<std::int64_t>(1, std::lround(TrimFade * sound.rate));
    const auto perFrame = static_cast<std::ptrdiff_t>(sound.channels);
    bool cut = false;
    if (request.leadingSilence && double(first) / sound.rate > *request.leadingSilence && first > pad) {
        const std::int64_t frames = first - pad;
        sound.samples.erase(sound.samples.begin(), sound.samples.begin() + frames * perFrame);
        plan.leadingTrimmed += double(frames) / sound.rate;
        fade(sound, 0, std::min(faded, pad), true);
        last -= frames;
        cut = true;
    }
    const std::int64_t trailing = sound.frames() - 1 - last;
    if (request.trailingSilence && double(trailing) / sound.rate > *request.trailingSilence && trailing > pad) {
        const std::int64_t kept = last + 1 + pad;
        plan.trailingTrimmed += double(sound.frames() - kept) / sound.rate;
        sound.samples.resize(std::size_t(kept * sound.channels));
        fade(sound, kept - std::min(faded, pad), std::min(faded, pad), false);
        cut = true;
    }
    return cut;
}

struct Level {
    std::optional<double> loudness; // LUFS; minus infinity for silence
    double truePeak = 0;            // of full scale
};

// Raises Exception, as the meter does, for a format it cannot measure.
Level levelOf(const Decoded& sound, bool truePeak)
{
    LoudnessMeter meter(sound.channels, sound.rate, truePeak);
    meter.add(sound.samples.data(), static_cast<std::size_t>(sound.frames()));
    return {meter.loudness(), meter.truePeak()};
}

// Removes each channel's mean where the channel furthest from zero strays past the limit; true
// when it did. A raise makes a small offset larger: a round after it removes what passes the limit.
bool removeOffset(Decoded& sound, const RepairRequest& request, RepairPlan& plan)
{
    std::vector<double> means(std::size_t(sound.channels), 0.0);
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        means[i % means.size()] += sound.samples[i];
    double furthest = 0;
    for (double& mean : means) {
        mean /= double(std::max<std::int64_t>(sound.frames(), 1));
        furthest = std::fabs(mean) > std::fabs(furthest) ? mean : furthest;
    }
    // An offset under a step of the format's codes is what rounding leaves: none a removal can hold.
    const double step = sound.floating ? 0.0 : std::ldexp(1.0, 1 - sound.bits);
    if (!request.dc || std::fabs(furthest) <= std::max(request.largestOffset, step))
        return false;
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] -= static_cast<float>(means[i % means.size()]);
    if (std::fabs(furthest) > std::fabs(plan.dcRemoved))
        plan.dcRemoved = furthest;
    return true;
}

// One step of gain towards the loudness asked for: a raise stops where the true peak, with what
// quantization may add, would pass the ceiling; a lowering is never stopped. `level` is the
// sound's, and is kept up: a gain scales the true peak by its factor, and the loudness is measured
// again without it, since the gates may let more or less of the sound in.
void gainTowards(Decoded& sound, double target, const RepairRequest& request, double quantization, RepairPlan& plan,
                 Level& level)
{
    // A silent sound has no loudness a gain could bring anywhere: raised, it would be its noise.
    if (!level.loudness || !std::isfinite(*level.loudness) || heardSpan(sound).first < 0)
        return;
    const double wanted = target - *level.loudness;
    const double room = std::pow(10.0, request.ceiling / 20) - quantization;
    const double headroom = level.truePeak > 0 && room > 0 ? 20 * std::log10(room / level.truePeak) : 0.0;
    double gain = wanted > 0 ? std::min(wanted, std::max(0.0, headroom)) : wanted;
    if (std::fabs(gain) < SmallestGain)
        gain = 0;
    plan.wantedGain = plan.gain + wanted;
    if (gain == 0)
        return;
    const auto factor = static_cast<float>(std::pow(10.0, gain / 20));
    for (float& sample : sound.samples)
        sample *= factor;
    plan.gain += gain;
    level.truePeak *= factor;
    level.loudness = levelOf(sound, false).loudness;
}

std::vector<std::uint8_t> encode(const Decoded& sound);

// At 8 bits the dither's noise is loud enough to measure in a quiet sound: the gain is set again
// by the loudness of the sound as written, and the sound kept is the one written nearest the
// loudness asked for (its samples left in `sound`, its level in `level`), which the plan then
// gives. In a sound of a few milliseconds the noise moves the loudness by tenths of a LU from one
// gain to the next.
void settleLoudness(Decoded& sound, const RepairRequest& request, double quantization, Repaired& repaired, Level& level)
{
    RepairPlan& plan = repaired.plan;
    auto writtenLoudness = [](const std::vector<std::uint8_t>& wav) {
        return levelOf(decode(wav.data(), wav.size()), false).loudness;
    };
    auto missBy = [&](const std::optional<double>& loudness) {
        return loudness && std::isfinite(*loudness) ? std::fabs(*loudness - *request.loudness)
                                                    : std::numeric_limits<double>::infinity();
    };
    plan.loudnessAfter = writtenLoudness(repaired.wav);
    Decoded trying = sound;
    Repaired tried = repaired;
    Level triedLevel = level;
    for (int round = 0; round < Rounds && request.loudness && missBy(tried.plan.loudnessAfter) > SmallestGain / 2; ++round) {
        const std::optional<double> held = triedLevel.loudness;
        if (!held || !std::isfinite(*held))
            return;
        const double gain = tried.plan.gain;
        gainTowards(trying, *request.loudness - (*tried.plan.loudnessAfter - *held), request, quantization, tried.plan,
                    triedLevel);
        if (tried.plan.gain == gain)
            return;
        tried.wav = encode(trying);
        tried.plan.loudnessAfter = writtenLoudness(tried.wav);
        if (missBy(tried.plan.loudnessAfter) < missBy(plan.loudnessAfter)) {
            repaired = tried;
            sound = trying;
            level = triedLevel;
        }
    }
}

std::vector<std::uint8_t> encode(const Decoded& sound)
{
    const WAVFormat format {.formatTag = static_cast<std::uint16_t>(sound.floating ? 3 : 1),
                            .channels = static_cast<std::uint16_t>(sound.channels),
                            .sampleRate = static_cast<std::uint32_t>(sound.rate),
                            .bitsPerSample = static_cast<std::uint16_t>(sound.bits)};
    const std::size_t dataSize = sound.samples.size() * std::size_t(sound.bits / 8);
    std::vector<std::uint8_t> wav = wavHeader(format, static_cast<std::uint32_t>(dataSize));
    wav.reserve(wav.size() + dataSize + 1);
    Quantizer quantizer(sound.bits, sound.floating);
    for (float sample : sound.samples)
        quantizer.put(sample, wav);
    if (dataSize & 1)
        wav.push_back(0);
    return wav;
}

} // namespace

bool RepairPlan::shortOfTarget() const { return wantedGain - gain > SmallestGain; }

bool RepairPlan::changes() const { return gain != 0 || dcRemoved != 0 || leadingTrimmed > 0 || trailingTrimmed > 0; }

std::optional<std::string> unrepairable(const std::uint8_t* image, std::size_t size)
{
    const WAVInfo wav = inspectWAV(image, size);
    SoundReader reader(image, size);
    if (!wav.riffWave || !reader.opened())
        return std::string("it is not a WAV file that can be decoded");
    if (!writable(wav.bitsPerSample, reader.floating()))
        return "its samples are " + std::to_string(wav.bitsPerSample) + "-bit " + (reader.floating() ? "floats" : "PCM") +
               ", which a repair does not write";
    return std::nullopt;
}

Repaired repairSound(const std::uint8_t* image, std::size_t size, const RepairRequest& request)
{
    if (const std::optional<std::string> why = unrepairable(image, size))
        throw Exception(*why);
    Decoded sound = decode(image, size);
    if (std::any_of(sound.samples.begin(), sound.samples.end(), [](float sample) { return !isSound(sample); }))
        throw Exception("it holds samples that are no sound");
    Repaired repaired;
    RepairPlan& plan = repaired.plan;
    // The level is measured once, and again only after a removal or a trim: a gain keeps it up.
    Level level = levelOf(sound, true);
    bool current = true;
    plan.loudnessBefore = level.loudness;
    const double quantization = Quantizer(sound.bits, sound.floating).largestError();
    for (int round = 0; round < Rounds; ++round) {
        const bool centred = removeOffset(sound, request, plan);
        const bool cut = trim(sound, request, plan);
        current = current && !centred && !cut;
        if (round > 0 && !centred && !cut)
            break;
        if (!request.loudness)
            continue;
        if (!current) {
            level = levelOf(sound, true);
            current = true;
        }
        gainTowards(sound, *request.loudness, request, quantization, plan, level);
    }
    if (!plan.changes())
        return repaired;
    if (!current)
        level = levelOf(sound, true);
    repaired.wav = encode(sound);
    if (sound.bits == 8 && !sound.floating && request.loudness)
        settleLoudness(sound, request, quantization, repaired, level);
    if (!plan.loudnessAfter)
        plan.loudnessAfter = level.loudness;
    plan.truePeakAfter = level.truePeak > 0 ? 20 * std::log10(level.truePeak) : -std::numeric_limits<double>::infinity();
    return repaired;
}
