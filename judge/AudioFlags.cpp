/*
 * Turns one entry's measures into flags, each with its sentence and, where it has one, its number
 * and unit. flagsOf is the way in: it first turns away what cannot be decoded or has no usable
 * figures, then what is silent, and hands the rest to flagFigures, which adds to the same list
 * through the helpers for silence, loudness and length. The order of these steps is the order of
 * the flags returned. The remaining functions tie a FlagKind to its JSON name and to the repair
 * that mends it.
 */
#include "judge/AudioFlags.h"

#include "archive/EntryNumbers.h"
#include "convert/Clipping.h"
#include "platform/Words.h"
#include "judge/Figures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// A loudness flag: how far the sound stands from what it should stand near.
void flagLoudness(std::vector<AudioFlag>& flags, int index, double loudness, const JudgedAgainst& against, double spread)
{
    // byReplaced alone picks the reference: when the replaced entry has no loudness there is no
    // flag at all, and the median does not step in.
    const std::optional<double> reference = against.byReplaced ? against.replacedLoudness : against.median;
    // A distance of exactly the spread passes: against -23 LUFS with a spread of 6, -17 raises
    // nothing and -16.5 is "6.5 LU louder". The isfinite test turns away the NAN that stands for
    // no loudness; without it NAN would be flagged, since NAN <= spread is false.
    if (!reference || !std::isfinite(loudness) || std::fabs(loudness - *reference) <= spread)
        return;
    const std::string what = against.byReplaced ? "the entry it replaces" : "the archive's median";
    // The words give the distance without a sign, as "louder" or "quieter" tells the direction,
    // while the value keeps it: -29.5 against -23 reads "6.5 LU quieter" and holds -6.5.
    AudioFlag flag {index, FlagKind::Loudness,
                    fixedText(std::fabs(loudness - *reference), 1) + " LU " + (loudness > *reference ? "louder" : "quieter") +
                        " than " + what + " (" + lufsText(*reference) + ")",
                    loudness - *reference, "LU"};
    (against.byReplaced ? flag.replaced : flag.median) = reference;
    flags.push_back(flag);
}

// Silence longer than the rules allow before the sound starts or after it ends.
void flagSilences(std::vector<AudioFlag>& flags, int index, const SoundMeasures& sound, const JudgingRules& rules)
{
    // Each end is judged by itself, so a sound can get both flags. Silence of exactly the limit
    // passes.
    if (sound.leadingSilence > rules.leadingSilence)
        flags.push_back({index, FlagKind::LeadingSilence, secondsText(sound.leadingSilence) + " of silence before it starts",
                         sound.leadingSilence, "s"});
    if (sound.trailingSilence > rules.trailingSilence)
        flags.push_back({index, FlagKind::TrailingSilence, secondsText(sound.trailingSilence) + " of silence after it ends",
                         sound.trailingSilence, "s"});
}

// A changed entry at least the ratio's times as long as the entry it replaces, or as short.
void flagLength(std::vector<AudioFlag>& flags, int index, const SoundMeasures& sound, const JudgedAgainst& against,
                double ratio)
{
    // There is no replaced length when an entry is judged against the median, or when the entry it
    // replaces could not be decoded. A length of zero would leave nothing to divide by.
    if (!against.replacedSeconds || *against.replacedSeconds <= 0)
        return;
    const double times = sound.seconds / *against.replacedSeconds;
    // The limits themselves are flagged. With a ratio of 2 and a replaced entry of 3 s, both 6 s
    // (2 times) and 1.5 s (0.5 times) raise the flag, and 5.9 s does not.
    if (times < ratio && times > 1 / ratio)
        return;
    // A factor below 1 gets two decimals, since one would blur it: 0.25 would lose half of its
    // digits.
    flags.push_back({index, FlagKind::Length,
                     secondsText(sound.seconds) + ", " + fixedText(times, times < 1 ? 2 : 1) + " times the " +
                         secondsText(*against.replacedSeconds) + " of the entry it replaces",
                     times, "times"});
}

// The flags of a sound that could be decoded and holds figures.
void flagFigures(std::vector<AudioFlag>& flags, int index, const SoundMeasures& sound, const JudgedAgainst& against,
                 const JudgingRules& rules)
{
    // Clipped samples go before flat peaks, so a sound gets at most one of the two flags; repairOf
    // sends both to the source. For flat peaks the level picks the words: -0.05 dBFS reads
    // "clipped and dithered", -3 dBFS "clipped below full scale".
    if (sound.clippedSamples > 0)
        flags.push_back({index, FlagKind::Clipping, std::to_string(sound.clippedSamples) + " clipped samples",
                         double(sound.clippedSamples), "samples"});
    else if (sound.flatPeakSamples >= FlatPeakSamples)
        flags.push_back({index, FlagKind::FlatPeaks,
                         (sound.flatPeakLevel > -0.1 ? "clipped and dithered: " : "clipped below full scale: ") +
                             std::to_string(sound.flatPeakSamples) + " samples on flat peaks at " + dbfsText(sound.flatPeakLevel),
                         double(sound.flatPeakSamples), "samples"});
    // The limit of 0.05 dB is also where dbfsText starts to write a plus, so the sentence cannot
    // say "0.0 dBFS, over full scale".
    if (sound.samplePeak > OverFullScaleBy)
        flags.push_back({index, FlagKind::OverFullScale, "peaks at " + dbfsText(sound.samplePeak) + ", over full scale",
                         sound.samplePeak, "dBFS"});
    // An offset counts where a removal takes it away: not a short sound's shape (see Sounding.h).
    if (std::fabs(sound.dcOffset) > LargestDCOffset && sound.sounding.offsetRemovable())
        flags.push_back({index, FlagKind::DcOffset,
                         "a DC offset of " + fixedText(sound.dcOffset * 100, 1) + "% of full scale while it sounds",
                         sound.dcOffset, "full scale"});
    flagSilences(flags, index, sound, rules);
    // A sound without a loudness goes in as NAN, which flagLoudness turns away; its silences and
    // length are judged all the same.
    flagLoudness(flags, index, sound.loudness.value_or(NAN), against, rules.spread);
    flagLength(flags, index, sound, against, rules.lengthRatio);
}

// Silence at zero, or at a level it rests at.
std::string silentText(const SoundMeasures& sound)
{
    // The threshold is a share of full scale and the peak is in dB, hence the conversion. A silent
    // sound that peaks higher than this is still, but rests away from zero.
    if (sound.samplePeak <= 20 * std::log10(SilenceThreshold))
        return "silent: no sample above -60 dBFS";
    // Finds the channel that rests furthest from zero and keeps its sign: of 0.02 and -0.05 it
    // takes -0.05, which reads "-5.0% of full scale".
    double rest = 0;
    for (const ChannelSpan& channel : sound.sounding.channels)
        rest = std::fabs(channel.restBefore) > std::fabs(rest) ? channel.restBefore : rest;
    return "silent: it rests at " + fixedText(rest * 100, 1) + "% of full scale, never more than -60 dBFS from it";
}

} // namespace

const char* flagName(FlagKind kind)
{
    // With no default case, a compiler that checks switches over enums can warn of a kind that has
    // no name here. The empty string below is left for a value that is none of the kinds.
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
    case FlagKind::FlatPeaks:
        return "clipped-below-full-scale";
    case FlagKind::OverFullScale:
        return "over-full-scale";
    case FlagKind::DcOffset:
        return "dc-offset";
    case FlagKind::LeadingSilence:
        return "leading-silence";
    case FlagKind::TrailingSilence:
        return "trailing-silence";
    case FlagKind::Loudness:
        return "loudness";
    case FlagKind::Length:
        return "length";
    }
    return "";
}

std::optional<FlagKind> flagKindNamed(const std::string& name)
{
    // Walks the kinds by number, which works while FlagKind counts up from 0 without gaps and
    // Length stays last. A kind added after Length would be missed here and in flagNames.
    for (int kind = 0; kind <= int(FlagKind::Length); ++kind)
        if (name == flagName(FlagKind(kind)))
            return FlagKind(kind);
    return std::nullopt;
}

std::vector<std::string> flagNames()
{
    std::vector<std::string> names;
    for (int kind = 0; kind <= int(FlagKind::Length); ++kind)
        names.push_back(flagName(FlagKind(kind)));
    return names;
}

RepairKind repairOf(FlagKind kind)
{
    // Clipping of either sort needs the source because what was cut off the peaks is no longer in
    // the samples.
    switch (kind) {
    case FlagKind::Loudness:
        return RepairKind::Gain;
    case FlagKind::DcOffset:
        return RepairKind::DcRemoval;
    case FlagKind::LeadingSilence:
    case FlagKind::TrailingSilence:
        return RepairKind::Trim;
    case FlagKind::Clipping:
    case FlagKind::FlatPeaks:
        return RepairKind::Source;
    case FlagKind::NotWav:
    case FlagKind::StrangeSamples:
    case FlagKind::ShortData:
    case FlagKind::Unmeasured:
    case FlagKind::Silent:
    case FlagKind::OverFullScale:
    case FlagKind::Length:
        break;
    }
    return RepairKind::None;
}

std::string AudioFlag::line() const { return entryLabel(index) + ": " + text; }

// The null test comes first because a string_view must not be made from a null pointer. The views
// compare the letters, where == on two const char* would compare addresses.
bool AudioFlag::counts() const { return unit && (std::string_view(unit) == "samples" || std::string_view(unit) == "bytes"); }

std::vector<AudioFlag> flagsOf(int index, const WAVInfo& wav, const std::optional<SoundMeasures>& measures,
                               const JudgedAgainst& against, const JudgingRules& rules)
{
    // Without a decoded sound there is nothing more to judge, so this flag stands alone. Its
    // reason is the first problem noted in the header, or libsndfile's refusal where none was
    // noted.
    if (!wav.riffWave || !measures)
        return {{index, FlagKind::NotWav,
                 "not a WAV file that can be decoded (" +
                     (wav.problems.empty() ? std::string("libsndfile cannot read it") : wav.problems.front()) + ")"}};
    const SoundMeasures& sound = *measures;
    // No figure can be relied on here, so this flag too is returned alone, without a look at the
    // data chunk's length.
    if (!sound.hasFigures())
        return {{index, FlagKind::StrangeSamples,
                 std::to_string(sound.strangeSamples) +
                     " samples are not numbers or lie beyond a thousand times full scale: no figure is computed",
                 double(sound.strangeSamples), "samples"}};
    std::vector<AudioFlag> flags;
    // Neither this flag nor the next ends the judging. The comparison also keeps the difference
    // above zero: 900 bytes present of 1000 gives 100.
    if (wav.hasData && wav.dataPresent < wav.dataSize)
        flags.push_back({index, FlagKind::ShortData,
                         "the data chunk holds " + std::to_string(wav.dataSize - wav.dataPresent) +
                             " bytes fewer than its header says",
                         double(wav.dataSize - wav.dataPresent), "bytes"});
    if (!sound.unmeasured.empty())
        flags.push_back({index, FlagKind::Unmeasured, "no loudness: " + sound.unmeasured});
    if (sound.silent) {
        // Judging ends here, so a silent sound gets no flag for its loudness, length or leading
        // silence. Digital silence peaks at minus infinity, which JSON cannot write as a number,
        // so the value is then left empty and the words stand alone.
        flags.push_back({index, FlagKind::Silent, silentText(sound),
                         std::isfinite(sound.samplePeak) ? std::optional<double>(sound.samplePeak) : std::nullopt,
                         "dBFS"});
        return flags;
    }
    flagFigures(flags, index, sound, against, rules);
    return flags;
}
