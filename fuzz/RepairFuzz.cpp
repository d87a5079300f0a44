// Takes arbitrary bytes as an entry's sound and makes every repair fix makes: its loudness brought
// to -23 LUFS under a -1 dBTP ceiling, its DC offset removed, its silences trimmed. A sound is
// refused with Exception, or becomes a WAV image of its own rate, channels, sample size and
// encoding whose true peak a raise kept under the ceiling, and which never makes it worse: the
// judge finds none of the flags its repairs claim to mend, no step is larger than the sound's own
// (times the gain), a sound never becomes silence, and repaired again the same way it needs no
// trim, no DC removal and no gain (where it kept its silences, as they moved with each repair, no
// trim is asked again; at 8 bits the gain may be a few tenths of a LU, and in a sound shorter than
// 0.1 s a DC removal and any gain). Anything else aborts, and the sanitizers report any undefined
// step on the way.

#include "convert/Repair.h"
#include "convert/SoundReader.h"
#include "fuzz/Require.h"
#include "judge/AudioFlags.h"
#include "platform/Exception.h"
#include "sound/WAVInfo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Decoded {
    int rate = 0, channels = 0, bits = 0;
    bool floating = false;
    std::vector<float> samples;
    bool sameFormat(const Decoded& other) const
    {
        return rate == other.rate && channels == other.channels && bits == other.bits && floating == other.floating;
    }
};

Decoded decode(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    require(reader.opened());
    Decoded sound {reader.sampleRate(), reader.channels(), inspectWAV(image, size).bitsPerSample, reader.floating(), {}};
    std::vector<float> block(std::size_t(4096 * sound.channels));
    while (const std::int64_t got = reader.read(block.data(), 4096))
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * sound.channels);
    return sound;
}

// The largest step from one sample to the next, from silence into the first.
float largestStep(const Decoded& sound)
{
    float largest = 0;
    const auto channels = std::size_t(sound.channels);
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        largest = std::max(largest, std::fabs(sound.samples[i] - (i < channels ? 0.0f : sound.samples[i - channels])));
    return largest;
}

// The kinds of flag the judge gives the sound, judged against the target as its median.
std::vector<FlagKind> flagsOf(const std::uint8_t* image, std::size_t size, double target)
{
    std::vector<FlagKind> kinds;
    for (const AudioFlag& flag : flagsOf(0, inspectWAV(image, size), measureSound(image, size, 0, false), {target}, {}))
        kinds.push_back(flag.kind);
    return kinds;
}

bool has(const std::vector<FlagKind>& kinds, FlagKind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// What the repair claims to have mended is mended, and nothing became worse.
void requireNothingWorse(const std::uint8_t* data, std::size_t size, const Repaired& once, const RepairRequest& request)
{
    const Decoded was = decode(data, size), now = decode(once.wav.data(), once.wav.size());
    require(now.sameFormat(was));
    const RepairPlan& plan = once.plan;
    require(plan.gain <= 0 || plan.truePeakAfter <= request.ceiling + 1e-3);
    const std::vector<FlagKind> before = flagsOf(data, size, *request.loudness);
    const std::vector<FlagKind> after = flagsOf(once.wav.data(), once.wav.size(), *request.loudness);
    require(plan.dcRemoved == 0 || !has(after, FlagKind::DcOffset));
    require(plan.leadingTrimmed == 0 || !has(after, FlagKind::LeadingSilence));
    require(plan.trailingTrimmed == 0 || !has(after, FlagKind::TrailingSilence));
    require(has(before, FlagKind::Silent) || !has(after, FlagKind::Silent));
    // A step of the sound's own, raised with it, and what the dither and a silence's rest may add.
    const double factor = std::pow(10.0, std::max(plan.gain, 0.0) / 20);
    const double slack = was.floating ? 1e-4 : 3 * std::ldexp(1.0, 1 - was.bits);
    require(largestStep(now) <= factor * (largestStep(was) + 0.002) + slack);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RepairRequest request {.loudness = -23.0, .ceiling = -1.0, .dc = true, .largestOffset = 0.001,
                                 .leadingSilence = TrimPad, .trailingSilence = TrimPad};
    try {
        const Repaired once = repairSound(data, size, request);
        require(once.wav.empty() != once.plan.changes());
        if (once.wav.empty())
            return 0;
        requireNothingWorse(data, size, once, request);
        // A sound whose silences moved with each repair keeps them, and is repaired again for its
        // level alone. At 8 bits the dither's noise moves a sound's loudness by tenths of a LU, and
        // in a sound of a few milliseconds its mean by a step and its loudness by more.
        RepairRequest again = request;
        if (once.plan.silencesKept)
            again.leadingSilence = again.trailingSilence = std::nullopt;
        const Repaired twice = repairSound(once.wav.data(), once.wav.size(), again);
        require(twice.plan.leadingTrimmed == 0 && twice.plan.trailingTrimmed == 0);
        SoundReader reader(data, size);
        const bool coarse = inspectWAV(data, size).bitsPerSample == 8;
        if (coarse && reader.frames() < reader.sampleRate() / 10)
            return 0;
        require(twice.plan.dcRemoved == 0);
        require(std::fabs(twice.plan.gain) < (coarse ? 0.5 : 0.1));
    } catch (const Exception&) {
    }
    return 0;
}
