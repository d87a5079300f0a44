/*
 * Turns an entry's WAV facts and measures into a list of flags, each with its words and, where
 * there is one, a number and unit. The checks run from the most basic to the finest: a sound that
 * cannot be decoded or has no figures gets a single flag, and a silent one skips the checks of its
 * level. Loudness is judged against a median that the caller computes beforehand over the whole
 * archive and passes in.
 */
#include "report/AudioFlags.h"

#include "archive/EntryNumbers.h"
#include "report/Figures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The flags of a sound that could be decoded and holds figures.
void flagFigures(std::vector<AudioFlag>& flags, int index, const SoundMeasures& sound, std::optional<double> median,
                 double spread)
{
    if (sound.clippedSamples > 0)
        flags.push_back({index, FlagKind::Clipping, std::to_string(sound.clippedSamples) + " clipped samples",
                         double(sound.clippedSamples), "samples"});
    // Peaks up to 0.05 dB above full scale pass, so a sound that just touches 0 dBFS is not
    // flagged.
    if (sound.samplePeak > 0.05)
        flags.push_back({index, FlagKind::OverFullScale, "peaks at " + dbfsText(sound.samplePeak) + ", over full scale",
                         sound.samplePeak, "dBFS"});
    // The offset may lie on either side of zero. The words give a percentage while the value stays
    // a share: -0.012 reads as -1.2% and is stored as -0.012.
    if (std::fabs(sound.dcOffset) > LargestDCOffset)
        flags.push_back({index, FlagKind::DcOffset, "a DC offset of " + fixedText(sound.dcOffset * 100, 1) + "% of full scale",
                         sound.dcOffset, "full scale"});
    // A missing loudness becomes NaN, which isfinite turns away together with the infinities, so
    // neither is compared with the median.
    const double loudness = sound.loudness.value_or(NAN);
    // The limit itself is still accepted. With a median of -20 and a spread of 6, -14 passes and
    // -13.5 is "6.5 LU louder"; the value keeps its sign, so a quieter sound stores a negative
    // one.
    if (median && std::isfinite(loudness) && std::fabs(loudness - *median) > spread)
        flags.push_back({index, FlagKind::Loudness,
                         fixedText(std::fabs(loudness - *median), 1) + " LU " + (loudness > *median ? "louder" : "quieter") +
                             " than the archive's median (" + lufsText(*median) + ")",
                         loudness - *median, "LU", median});
}

} // namespace

const char* flagName(FlagKind kind)
{
    switch (kind) {
    case FlagKind::NotWav:
        return "not-wav";
    case FlagKind::StrangeSamples:
        return "strange-samples";
    case FlagKind::ShortData:
        return "short-data";
    case FlagKind::Unmeasured:
        return "unmeasured";
    case FlagKind::Silent:
        return "silent";
    case FlagKind::Clipping:
        return "clipping";
    case FlagKind::OverFullScale:
        return "over-full-scale";
    case FlagKind::DcOffset:
        return "dc-offset";
    case FlagKind::Loudness:
        return "loudness";
    }
    // Reached only by a value outside the enumeration; a new kind needs its own case above.
    return "";
}

std::string AudioFlag::line() const { return entryLabel(index) + ": " + text; }

// The null test comes first because a string_view must not be built from a null pointer. Views
// compare the characters, where == on the pointers would compare addresses.
bool AudioFlag::counts() const { return unit && (std::string_view(unit) == "samples" || std::string_view(unit) == "bytes"); }

std::vector<AudioFlag> flagsOf(int index, const WAVInfo& wav, const std::optional<SoundMeasures>& measures,
                               std::optional<double> median, double spread)
{
    if (!wav.riffWave || !measures)
        return {{index, FlagKind::NotWav,
                 "not a WAV file that can be decoded (" +
                     (wav.problems.empty() ? std::string("libsndfile cannot read it") : wav.problems.front()) + ")"}};
    const SoundMeasures& sound = *measures;
    // Without figures nothing below could be judged, so this flag stands alone.
    if (!sound.hasFigures())
        return {{index, FlagKind::StrangeSamples,
                 std::to_string(sound.strangeSamples) +
                     " samples are not numbers or lie beyond a thousand times full scale: no figure is computed",
                 double(sound.strangeSamples), "samples"}};
    std::vector<AudioFlag> flags;
    // The comparison guarantees that the difference taken below is above zero.
    if (wav.hasData && wav.dataPresent < wav.dataSize)
        flags.push_back({index, FlagKind::ShortData,
                         "the data chunk holds " + std::to_string(wav.dataSize - wav.dataPresent) +
                             " bytes fewer than its header says",
                         double(wav.dataSize - wav.dataPresent), "bytes"});
    if (!sound.unmeasured.empty())
        flags.push_back({index, FlagKind::Unmeasured, "no loudness: " + sound.unmeasured});
    if (sound.silent) {
        // The peak of a silent sound can be infinite; the flag then carries no value, though its
        // unit stays set.
        flags.push_back({index, FlagKind::Silent, "silent: no sample above -60 dBFS",
                         std::isfinite(sound.samplePeak) ? std::optional<double>(sound.samplePeak) : std::nullopt,
                         "dBFS"});
        // Flags already gathered, such as short data, are kept.
        return flags;
    }
    flagFigures(flags, index, sound, median, spread);
    return flags;
}

std::optional<double> medianLoudness(std::vector<double> loudness)
{
    // Works on its own copy, so the caller's order survives. NaN has to go before the sort, as it
    // breaks the ordering std::sort relies on.
    std::erase_if(loudness, [](double level) { return !std::isfinite(level); });
    if (loudness.empty())
        return std::nullopt;
    std::sort(loudness.begin(), loudness.end());
    const std::size_t middle = loudness.size() / 2;
    // An even count averages the two middle levels: -20, -18, -16 and -10 give -17.
    return loudness.size() % 2 ? loudness[middle] : (loudness[middle - 1] + loudness[middle]) / 2;
}
