// Takes arbitrary bytes as an entry's sound and makes every repair fix makes: its loudness brought
// to -23 LUFS under a -1 dBTP ceiling, its DC offset removed, its silences trimmed. A sound is
// refused with Exception, or becomes a WAV image of its own rate, channels, sample size and
// encoding whose true peak a raise kept under the ceiling; repaired again the same way it needs no
// trim, no DC removal and no gain (at 8 bits a few tenths of a LU, and in a sound shorter than
// 0.1 s, a DC removal and any gain). Anything else aborts, and the sanitizers report any undefined
// step on the way.

#include "convert/Repair.h"
#include "convert/SoundReader.h"
#include "platform/Exception.h"
#include "sound/WAVInfo.h"

#include <cmath>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Format {
    int rate, channels, bits;
    bool floating;
    bool operator==(const Format&) const = default;
};

Format formatOf(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    require(reader.opened());
    return {reader.sampleRate(), reader.channels(), inspectWAV(image, size).bitsPerSample, reader.floating()};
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
        require(formatOf(once.wav.data(), once.wav.size()) == formatOf(data, size));
        require(once.plan.gain <= 0 || once.plan.truePeakAfter <= request.ceiling + 1e-3);
        const Repaired twice = repairSound(once.wav.data(), once.wav.size(), request);
        require(twice.plan.leadingTrimmed == 0 && twice.plan.trailingTrimmed == 0);
        // At 8 bits the dither's noise moves a sound's loudness by tenths of a LU, and in a sound of
        // a few milliseconds its mean by a step and its loudness by more.
        SoundReader reader(data, size);
        const bool coarse = formatOf(data, size).bits == 8;
        if (coarse && reader.frames() < reader.sampleRate() / 10)
            return 0;
        require(twice.plan.dcRemoved == 0);
        require(std::fabs(twice.plan.gain) < (coarse ? 0.5 : 0.1));
    } catch (const Exception&) {
    }
    return 0;
}
