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
// The most rounds of trimming, centring and gain: a lowered sound may fall silent a little later
// at its start, and its loudness then follows the trim; a round more mends either. One round past
// them tells whether the repairs settled.
constexpr int Rounds = 3;

// The loudness meter holds 0.4 s of every channel, and a repair measures a sound many times: past
// this rate each measure would fill hundreds of megabytes.
constexpr int HighestRepairedRate = 384000;

// A pass of the repairs, and whether it settled: its last round found nothing more to repair.
struct Pass {
    Repaired repaired;
    bool settled = true;
};

// A sound decoded whole, in the format it is stored in.
struct Decoded {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    bool floating = false;
    std::vector<float> samples; // interleaved, at full scale ±1
    // The fmt chunk of a file of PCM or floats, extensible or plain, which a repair writes as it was.
    std::vector<std::uint8_t> fmt;
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

// PCM or floats, plain or extensible: what a repair decodes and writes back as it was.
bool pcmOrFloats(const WAVInfo& wav)
{
    const std::uint16_t tag = wav.formatTag == 65534 ? wav.subFormat : wav.formatTag;
    return tag == 1 || tag == 3;
}

bool writable(int bits, bool floating)
{
    return floating ? bits == 32 || bits == 64 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

Decoded decode(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    const WAVInfo wav = inspectWAV(image, size);
    Decoded sound {reader.sampleRate(), reader.channels(), wav.bitsPerSample, reader.floating(), {}, {}};
    if (pcmOrFloats(wav) && wav.hasFormat() && wav.fmtOffset + wav.fmtLength <= size)
        sound.fmt.assign(image + wav.fmtOffset, image + wav.fmtOffset + wav.fmtLength);
    // As many samples as the header says, and no more than the image can hold.
    sound.samples.reserve(std::size_t(std::min<std::int64_t>(reader.frames() * sound.channels,
                                                             std::int64_t(size) / std::max(1, sound.bits / 8))));
    constexpr std::int64_t Block = 4096;
    std::vector<float> block(static_cast<std::size_t>(Block * sound.channels));
    while (const std::int64_t got = reader.read(block.data(), Block))
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * sound.channels);
    return sound;
}

// A step of the sound's stored codes; 0 for floats.
float codeOf(const Decoded& sound) { return sound.floating ? 0.0f : float(std::ldexp(1.0, 1 - sound.bits)); }

Sounding spanOf(const Decoded& sound)
{
    return findSounding(sound.samples.data(), sound.frames(), sound.channels, sound.rate, codeOf(sound));
}

// Where the sound would sound once a gain of `factor` is made: the band of a silence does not
// grow or shrink with it.
Sounding spanOf(const Decoded& sound, float factor)
{
    if (factor == 1)
        return spanOf(sound);
    Decoded scaled = sound;
    for (float& sample : scaled.samples)
        sample *= factor;
    return spanOf(scaled);
}

// What the trims cut from the sound as decoded, so that a trim alone copies what it keeps.
struct Cuts {
    std::int64_t front = 0; // frames cut before the sound, in all
    bool leading = false;   // a cut before the sound, and after it, faded once any offset is gone
    bool trailing = false;
};

// Fades `count` frames from `start` in (rising) or out, by a raised cosine.
void fade(Decoded& sound, std::int64_t start, std::int64_t count, bool in)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const double share = 0.5 - 0.5 * std::cos(std::numbers::pi * double(in ? i : count - 1 - i) / double(count));
        for (int c = 0; c < sound.channels; ++c)
            sound.samples[std::size_t((start + i) * sound.channels + c)] *= static_cast<float>(share);
    }
}

// Cuts silence longer than the request allows down to the pad; true when it cut anything. A
// silent sound is never trimmed to nothing.
bool trim(Decoded& sound, const Sounding& span, const RepairRequest& request, RepairPlan& plan, Cuts& cuts)
{
    if (span.silent())
        return false;
    const auto pad = static_cast<std::int64_t>(std::lround(TrimPad * sound.rate));
    // A silence a millisecond past the pad is the pad: where a sound leaves its silence moves by a
    // frame or two once it is written. Where this repair cut already, it cuts to the pad again, so
    // that what the offset's removal and the gain moved leaves all the slack to the writing.
    const auto slack = static_cast<std::int64_t>(std::lround(0.001 * sound.rate));
    const std::int64_t leadingSlack = cuts.leading ? 0 : slack, trailingSlack = cuts.trailing ? 0 : slack;
    const auto perFrame = static_cast<std::ptrdiff_t>(sound.channels);
    std::int64_t end = span.end;
    bool cut = false;
    if (request.leadingSilence && double(span.start) / sound.rate > *request.leadingSilence && span.start > pad + leadingSlack) {
        const std::int64_t frames = span.start - pad;
        sound.samples.erase(sound.samples.begin(), sound.samples.begin() + frames * perFrame);
        plan.leadingTrimmed += double(frames) / sound.rate;
        cuts.front += frames;
        cuts.leading = cut = true;
        end -= frames;
    }
    const std::int64_t trailing = sound.frames() - end;
    if (request.trailingSilence && double(trailing) / sound.rate > *request.trailingSilence && trailing > pad + trailingSlack) {
        const std::int64_t kept = end + pad;
        plan.trailingTrimmed += double(sound.frames() - kept) / sound.rate;
        sound.samples.resize(std::size_t(kept * sound.channels));
        cuts.trailing = cut = true;
    }
    return cut;
}

// The frames a cut's fade takes, within the pad.
std::int64_t fadedFrames(const Decoded& sound)
{
    const auto pad = static_cast<std::int64_t>(std::lround(TrimPad * sound.rate));
    const auto faded = std::max<std::int64_t>(1, std::lround(TrimFade * sound.rate));
    return std::min({faded, pad, sound.frames()});
}

// Fades the sound in after a cut before it, and out before a cut after it.
void fadeCuts(Decoded& sound, const Cuts& cuts)
{
    const std::int64_t count = fadedFrames(sound);
    if (cuts.leading)
        fade(sound, 0, count, true);
    if (cuts.trailing)
        fade(sound, sound.frames() - count, count, false);
}

// The true peak costs the meter more than the loudness: it is measured only where a raise or the
// plan needs it, and a gain scales it.
struct Level {
    std::optional<double> loudness; // LUFS; minus infinity for silence
    std::optional<double> truePeak; // of full scale, once measured
};

// The sound's loudness, its true peak left for truePeakOf. Raises Exception, as the meter does, for
// a format it cannot measure.
Level levelOf(const Decoded& sound)
{
    LoudnessMeter meter(sound.channels, sound.rate, false);
    meter.add(sound.samples.data(), static_cast<std::size_t>(sound.frames()));
    return {meter.loudness(), std::nullopt};
}

// The true peak of `sound`, whose level `level` is, measured the first time it is asked for.
double truePeakOf(Level& level, const Decoded& sound)
{
    if (!level.truePeak)
        level.truePeak = measureTruePeak(sound.samples.data(), std::size_t(sound.frames()), sound.channels, sound.rate);
    return *level.truePeak;
}

// The gain that brings the sound's loudness to `target`, in dB: a raise stops where the true peak,
// with what quantization may add, would pass the ceiling; a lowering is never stopped. Nothing for
// a sound without a loudness.
struct Gain {
    double wanted = 0;
    double made = 0;
};
std::optional<Gain> gainFor(Level& level, const Decoded& sound, double target, const RepairRequest& request,
                            double quantization)
{
    if (!level.loudness || !std::isfinite(*level.loudness))
        return std::nullopt;
    const double wanted = target - *level.loudness;
    if (wanted < SmallestGain)
        return Gain {wanted, wanted > -SmallestGain ? 0.0 : wanted};
    const double room = std::pow(10.0, request.ceiling / 20) - quantization;
    const double peak = truePeakOf(level, sound);
    const double headroom = peak > 0 && room > 0 ? 20 * std::log10(room / peak) : 0.0;
    const double gain = std::min(wanted, std::max(0.0, headroom));
    return Gain {wanted, std::fabs(gain) < SmallestGain ? 0.0 : gain};
}

// What settled into a silence from the file's end, once the silence rests at zero, lies outside
// its band: it becomes a straight line from zero at the file's end to the silence's first sample
// within the band, which adds no step to the sound.
void straightenSettling(Decoded& sound, const Sounding& span)
{
    const auto channels = std::size_t(sound.channels);
    const float half = span.band / 2;
    auto at = [&](std::int64_t frame, std::size_t c) -> float& { return sound.samples[std::size_t(frame) * channels + c]; };
    const std::int64_t frames = sound.frames();
    for (std::size_t c = 0; c < channels; ++c) {
        std::int64_t last = -1; // of the frames before the sound, the last outside the band
        for (std::int64_t f = 0; f < span.start; ++f)
            if (std::fabs(at(f, c)) > half)
                last = f;
        const float to = last + 1 < span.start ? at(last + 1, c) : 0.0f;
        for (std::int64_t f = 0; f <= last; ++f)
            at(f, c) = to * float(f + 1) / float(last + 2);
        std::int64_t first = frames; // of the frames after it, the first outside the band
        for (std::int64_t f = frames - 1; f >= span.end; --f)
            if (std::fabs(at(f, c)) > half)
                first = f;
        const float from = first > span.end && first < frames ? at(first - 1, c) : 0.0f;
        for (std::int64_t f = first; f < frames; ++f)
            at(f, c) = from * float(frames - f) / float(frames - first + 1);
    }
}

// Removes each channel's offset while it sounds and brings each silence at an end to rest at
// zero (what settled into it from the file's end with it), where the offset would stand past the
// limit once a gain of `factor` is made; true when it did. An offset that gain leaves under a step
// of the format's codes is what rounding leaves: none a removal holds.
bool removeOffset(Decoded& sound, const Sounding& span, const RepairRequest& request, double factor, RepairPlan& plan)
{
    const double offset = span.offset();
    if (!request.dc || !span.offsetRemovable() || std::fabs(offset) * factor <= std::max<double>(codeOf(sound), request.largestOffset))
        return false;
    const auto channels = std::size_t(sound.channels);
    for (std::int64_t frame = 0; frame < sound.frames(); ++frame)
        for (std::size_t c = 0; c < channels; ++c) {
            const ChannelSpan& channel = span.channels[c];
            const bool sounds = frame >= span.start && frame < span.end;
            const double level = frame < span.start ? channel.restBefore : sounds ? channel.mean : channel.restAfter;
            sound.samples[std::size_t(frame) * channels + c] -= static_cast<float>(level);
        }
    straightenSettling(sound, span);
    if (std::fabs(offset) > std::fabs(plan.dcRemoved))
        plan.dcRemoved = offset;
    return true;
}

// Makes a gain of `decibels`, and keeps `level` up: the gain scales the true peak by its factor,
// and the loudness is measured again, since the gates may let more or less of the sound in.
void applyGain(Decoded& sound, double decibels, RepairPlan& plan, Level& level)
{
    const auto factor = static_cast<float>(std::pow(10.0, decibels / 20));
    for (float& sample : sound.samples)
        sample *= factor;
    plan.gain += decibels;
    if (level.truePeak)
        *level.truePeak *= factor;
    level.loudness = levelOf(sound).loudness;
}

// Makes the gain towards the loudness asked for; true when it made one. `level` is the sound's,
// and is kept up. A lowering never takes a sound into silence (`span` is where it sounds): it is
// left as loud as it is instead.
bool gainTowards(Decoded& sound, const Sounding& span, double target, const RepairRequest& request, double quantization,
                 RepairPlan& plan, Level& level)
{
    const std::optional<Gain> gain = gainFor(level, sound, target, request, quantization);
    if (!gain)
        return false;
    plan.wantedGain = plan.gain + gain->wanted;
    if (gain->made == 0)
        return false;
    const auto factor = static_cast<float>(std::pow(10.0, gain->made / 20));
    // Rounding to the format's codes may take a code off either end of the swing.
    float swing = 0;
    for (const ChannelSpan& channel : span.channels)
        swing = std::max(swing, channel.high - channel.low);
    if (factor < 1 && (swing * factor <= span.band + 2 * codeOf(sound) || spanOf(sound, factor).silent())) {
        plan.keptAudible = true;
        return false;
    }
    applyGain(sound, gain->made, plan, level);
    return true;
}

// Gives back what of the gain made, `gainBefore` in earlier passes and the plan's in this one,
// a later removal of an offset took past the ceiling: a removal moves the peaks.
void keepUnderCeiling(Decoded& sound, const RepairRequest& request, double gainBefore, RepairPlan& plan, Level& level)
{
    const double made = gainBefore + plan.gain;
    const double room = std::pow(10.0, request.ceiling / 20) - Quantizer(sound.bits, sound.floating).largestError();
    if (made <= 0 || room <= 0 || truePeakOf(level, sound) <= room)
        return;
    applyGain(sound, std::max(20 * std::log10(room / *level.truePeak), -made), plan, level);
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
        return levelOf(decode(wav.data(), wav.size())).loudness;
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
        gainTowards(trying, spanOf(trying), *request.loudness - (*tried.plan.loudnessAfter - *held), request, quantization,
                    tried.plan, triedLevel);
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

// The header of the repaired sound: its own fmt chunk where it has one a repair writes, else
// a plain one of its format.
std::vector<std::uint8_t> headerOf(const Decoded& sound, std::size_t dataSize)
{
    if (!sound.fmt.empty())
        return wavHeader(sound.fmt.data(), static_cast<std::uint32_t>(sound.fmt.size()), static_cast<std::uint32_t>(dataSize));
    const WAVFormat format {.formatTag = static_cast<std::uint16_t>(sound.floating ? 3 : 1),
                            .channels = static_cast<std::uint16_t>(sound.channels),
                            .sampleRate = static_cast<std::uint32_t>(sound.rate),
                            .bitsPerSample = static_cast<std::uint16_t>(sound.bits)};
    return wavHeader(format, static_cast<std::uint32_t>(dataSize));
}

std::vector<std::uint8_t> encode(const Decoded& sound)
{
    const std::size_t dataSize = sound.samples.size() * std::size_t(sound.bits / 8);
    std::vector<std::uint8_t> wav = headerOf(sound, dataSize);
    wav.reserve(wav.size() + dataSize + 1);
    Quantizer quantizer(sound.bits, sound.floating);
    for (float sample : sound.samples)
        quantizer.put(sample, wav);
    if (dataSize & 1)
        wav.push_back(0);
    return wav;
}

// A trim alone: the frames kept are the image's own bytes, but for those a fade changed, which are
// rounded to the nearest code without dither. A format whose bytes are not its samples one after
// another is written from the samples without dither, which gives the codes it was read from.
std::vector<std::uint8_t> copyKept(const std::uint8_t* image, std::size_t size, const Decoded& sound, const Cuts& cuts)
{
    const WAVInfo wav = inspectWAV(image, size);
    const std::size_t frameBytes = std::size_t(sound.channels) * std::size_t(sound.bits / 8);
    const std::size_t dataSize = std::size_t(sound.frames()) * frameBytes;
    std::vector<std::uint8_t> copy = headerOf(sound, dataSize);
    const std::size_t header = copy.size();
    const bool plain = pcmOrFloats(wav) && wav.blockAlign == frameBytes &&
                       wav.dataOffset + std::size_t(cuts.front + sound.frames()) * frameBytes <= size;
    const std::int64_t faded = cuts.leading || cuts.trailing ? fadedFrames(sound) : 0;
    Quantizer rounding(sound.bits, sound.floating, false);
    std::vector<std::uint8_t> frame;
    for (std::int64_t f = 0; f < sound.frames(); ++f) {
        const bool fadedHere = (cuts.leading && f < faded) || (cuts.trailing && f >= sound.frames() - faded);
        if (plain && !fadedHere) {
            const std::uint8_t* bytes = image + wav.dataOffset + std::size_t(cuts.front + f) * frameBytes;
            copy.insert(copy.end(), bytes, bytes + frameBytes);
            continue;
        }
        for (int c = 0; c < sound.channels; ++c)
            rounding.put(sound.samples[std::size_t(f * sound.channels + c)], copy);
    }
    if ((copy.size() - header) & 1)
        copy.push_back(0);
    return copy;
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
    // A repaired sound keeps its entry's format: an encoding other than PCM or floats is not written.
    if (!pcmOrFloats(wav))
        return "it is stored as " + wav.formatText() + ", which a repair does not write";
    if (!writable(wav.bitsPerSample, reader.floating()))
        return "its samples are " + std::to_string(wav.bitsPerSample) + "-bit " + (reader.floating() ? "floats" : "PCM") +
               ", which a repair does not write";
    if (reader.sampleRate() > HighestRepairedRate)
        return "its rate, " + std::to_string(reader.sampleRate()) + " Hz, is past the " +
               std::to_string(HighestRepairedRate) + " Hz a repair measures";
    return std::nullopt;
}

namespace {

// The sound's level as the repairs left it, measured again only when a step changed it other
// than by a gain, which keeps it up itself.
class CurrentLevel {
public:
    explicit CurrentLevel(const Decoded& sound) : sound(sound), level(levelOf(sound)) {}
    Level& now()
    {
        if (stale)
            level = levelOf(sound);
        stale = false;
        return level;
    }
    void changed() { stale = true; }

private:
    const Decoded& sound;
    Level level;
    bool stale = false;
};

// One round of repairs, each planned on the sound as the one before left it: trim, remove the
// offset of what remains (where it would stand past the limit once the gain is made), bring the
// loudness to its target. True when it changed anything. The cuts are faded once the rounds are
// done: a pad faded early would sound to the next round, as a ramp out of the level it rests at.
bool repairRound(Decoded& sound, const RepairRequest& request, Repaired& repaired, CurrentLevel& level, Cuts& cuts)
{
    RepairPlan& plan = repaired.plan;
    const double quantization = Quantizer(sound.bits, sound.floating).largestError();
    // A raise needs the true peak for its headroom; a lowering does not.
    auto gainFactor = [&](bool lowering) {
        const std::optional<double> loudness = level.now().loudness;
        std::optional<Gain> gain;
        if (request.loudness && (!lowering || (loudness && *loudness >= *request.loudness + SmallestGain)))
            gain = gainFor(level.now(), sound, *request.loudness, request, quantization);
        return gain ? std::pow(10.0, gain->made / 20) : 1.0;
    };
    // The silences are trimmed as they will be once a lowering is made, which takes the quiet ends
    // of a sound into silence that a later round would trim again; a raise lifts the noise of a
    // silence, which was silence all the same.
    const bool cut = (request.leadingSilence || request.trailingSilence) &&
                     trim(sound, spanOf(sound, float(std::min(1.0, gainFactor(true)))), request, plan, cuts);
    if (cut)
        level.changed();
    const Sounding span = spanOf(sound);
    const double factor = request.dc ? gainFactor(false) : 1.0;
    const bool centred = removeOffset(sound, span, request, factor, plan);
    if (centred)
        level.changed();
    const bool gained = request.loudness && !span.silent() &&
                        gainTowards(sound, span, *request.loudness, request, quantization, plan, level.now());
    return cut || centred || gained;
}

// One pass of the repairs over the sound as the image holds it; `gainBefore` is what earlier passes gained.
Pass repairOnce(const std::uint8_t* image, std::size_t size, const RepairRequest& request, double gainBefore)
{
    Decoded sound = decode(image, size);
    if (std::any_of(sound.samples.begin(), sound.samples.end(), [](float sample) { return !isSound(sample); }))
        throw Exception("it holds samples that are no sound");
    Pass pass;
    Repaired& repaired = pass.repaired;
    RepairPlan& plan = repaired.plan;
    CurrentLevel level(sound);
    plan.loudnessBefore = level.now().loudness;
    Cuts cuts;
    pass.settled = false;
    for (int round = 0; round <= Rounds && !pass.settled; ++round)
        pass.settled = !repairRound(sound, request, repaired, level, cuts);
    if (!plan.changes())
        return pass;
    if (cuts.leading || cuts.trailing) {
        fadeCuts(sound, cuts);
        level.changed();
        // The fades take a little of a short sound's loudness, measured over all of it.
        if (request.loudness)
            gainTowards(sound, spanOf(sound), *request.loudness, request, Quantizer(sound.bits, sound.floating).largestError(),
                        plan, level.now());
    }
    if (request.loudness)
        keepUnderCeiling(sound, request, gainBefore, plan, level.now());
    if (plan.gain == 0 && plan.dcRemoved == 0) {
        repaired.wav = copyKept(image, size, sound, cuts);
    } else {
        repaired.wav = encode(sound);
        if (sound.bits == 8 && !sound.floating && request.loudness)
            settleLoudness(sound, request, Quantizer(8).largestError(), repaired, level.now());
    }
    Level& after = level.now();
    if (!plan.loudnessAfter)
        plan.loudnessAfter = after.loudness;
    const double peak = truePeakOf(after, sound);
    plan.truePeakAfter = peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
    return pass;
}

bool writtenSilent(const std::uint8_t* image, std::size_t size) { return spanOf(decode(image, size)).silent(); }

// One pass, whose lowering is not made where the sound as written would rest in a silence: rounded
// to its codes, a lowered sound may fall into one its samples stood out of. Nor is any other
// change that leaves a sounding sound silent (an offset that was most of what it had, a raise
// that moves its silence's band): the pass then changes nothing.
Pass repairPass(const std::uint8_t* image, std::size_t size, const RepairRequest& request, double gainBefore)
{
    Pass pass = repairOnce(image, size, request, gainBefore);
    const Repaired& repaired = pass.repaired;
    if (repaired.wav.empty() || !writtenSilent(repaired.wav.data(), repaired.wav.size()))
        return pass;
    if (request.loudness && repaired.plan.gain < 0) {
        RepairRequest unlowered = request;
        unlowered.loudness.reset();
        Pass kept = repairOnce(image, size, unlowered, gainBefore);
        kept.repaired.plan.keptAudible = true;
        kept.repaired.plan.wantedGain = repaired.plan.wantedGain;
        if (kept.repaired.wav.empty() || !writtenSilent(kept.repaired.wav.data(), kept.repaired.wav.size()) ||
            writtenSilent(image, size))
            return kept;
    } else if (writtenSilent(image, size)) {
        return pass;
    }
    Pass untouched;
    untouched.repaired.plan.keptAudible = true;
    untouched.repaired.plan.wantedGain = repaired.plan.wantedGain;
    return untouched;
}

// A repair of what a first repair wrote, taken into it: the plans add up, and one that changes
// nothing still says what it wanted and whether it kept the sound audible.
void takeFurther(Repaired& repaired, Repaired&& further)
{
    RepairPlan &plan = repaired.plan, &more = further.plan;
    plan.wantedGain = plan.gain + more.wantedGain;
    plan.gain += more.gain;
    plan.leadingTrimmed += more.leadingTrimmed;
    plan.trailingTrimmed += more.trailingTrimmed;
    if (std::fabs(more.dcRemoved) > std::fabs(plan.dcRemoved))
        plan.dcRemoved = more.dcRemoved;
    plan.keptAudible = plan.keptAudible || more.keptAudible;
    if (further.wav.empty())
        return;
    plan.loudnessAfter = more.loudnessAfter;
    plan.truePeakAfter = more.truePeakAfter;
    repaired.wav = std::move(further.wav);
}

} // namespace

Repaired repairSound(const std::uint8_t* image, std::size_t size, const RepairRequest& request)
{
    if (const std::optional<std::string> why = unrepairable(image, size))
        throw Exception(*why);
    Pass first = repairPass(image, size, request, 0);
    Repaired& repaired = first.repaired;
    bool settled = first.settled;
    // Where the sound leaves its silences and what its mean is move once it is written, by a code
    // or two of its dither, and at 8 bits a code is close to the silence threshold. It is repaired
    // again as written until nothing is left to repair, so that a second fix finds nothing.
    for (int pass = 0; settled && pass <= Rounds && !repaired.wav.empty(); ++pass) {
        Pass further = repairPass(repaired.wav.data(), repaired.wav.size(), request, repaired.plan.gain);
        const bool changed = further.repaired.plan.changes();
        takeFurther(repaired, std::move(further.repaired));
        if (!changed)
            break;
        settled = further.settled && pass < Rounds;
    }
    if (settled || repaired.wav.empty() || (!request.leadingSilence && !request.trailingSilence))
        return repaired;
    // Still changing: a sound whose ends rest near the silence threshold leaves its silences
    // somewhere else each time it is lowered, centred or written, and each trim would eat into it.
    // Its silences are left as they are.
    RepairRequest untrimmed = request;
    untrimmed.leadingSilence = untrimmed.trailingSilence = std::nullopt;
    Repaired kept = repairSound(image, size, untrimmed);
    kept.plan.silencesKept = true;
    return kept;
}
