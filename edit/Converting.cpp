/*
 * Settles the format a conversion aims at, then runs it and turns what it found into notices. The
 * format starts from an entry or from a file, the user's choice replaces single fields of it, and
 * the result is checked before it is returned. A format that cannot be used ends in an exception,
 * while clipping or missing loudness only reaches the `object` callback, and the converted audio
 * is still returned.
 */
#include "edit/Converting.h"

#include "archive/EntryNumbers.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstdio>

namespace {

// The choice in place of the fields of `from` (the format of `whose`, a file or an entry), checked
// against what an entry may hold.
AudioFormat chosen(AudioFormat from, const FormatOptions& choice, const std::string& whose)
{
    // Zero means not given, and keeps the field of `from`.
    if (choice.rate)
        from.sampleRate = choice.rate;
    if (choice.channels)
        from.channels = choice.channels;
    if (choice.bits)
        from.bitsPerSample = choice.bits;
    // Checked once the choice is in, so that --rate can bring a source outside the range within
    // it.
    if (from.sampleRate < LowestRate || from.sampleRate > HighestRate)
        throw Exception("a sample rate of " + std::to_string(from.sampleRate) + " Hz is outside " +
                        std::to_string(LowestRate) + " to " + std::to_string(HighestRate) + " Hz: give --rate");
    if (from.channels > MostChannels)
        throw Exception(whose + " has " + std::to_string(from.channels) + " channels, more than the " +
                        std::to_string(MostChannels) + " an entry holds: --channels mixes them down");
    return from;
}

} // namespace

AudioFormat entryFormat(const WAVInfo& entry, const FormatOptions& choice, int index)
{
    const bool usable = entry.isPlainPCM() && std::find(AllowedBits.begin(), AllowedBits.end(), entry.bitsPerSample) !=
                                                  AllowedBits.end();
    // An unusable entry can lend no field, so all three must be given: with --rate and --bits
    // alone, its channel count would still be taken.
    if (!usable && !(choice.rate && choice.channels && choice.bits))
        throw Exception(entryLabel(index) + " is not a plain PCM WAV file to take the format from (" +
                        entry.formatText() + "): give --rate, --channels and --bits");
    return chosen({static_cast<int>(entry.sampleRate), entry.channels, entry.bitsPerSample}, choice, entryLabel(index));
}

AudioFormat fileFormat(const std::string& path, const FormatOptions& choice)
{
    return chosen(nativeFormat(path), choice, path);
}

namespace {

// "SOURCE is clipped: 219 samples at full scale", or below it, where it was lowered after.
std::string sourceClippingText(const std::string& path, const ClippingFound& clipped)
{
    // The first case that holds sets the wording, so flat peaks are told of only where no clipped
    // samples were counted.
    if (clipped.clippedSamples > 0)
        return path + " is clipped: " + std::to_string(clipped.clippedSamples) + " samples at full scale";
    if (clipped.atFullScale())
        return path + " is clipped: " + std::to_string(clipped.flatPeakSamples) + " samples on flat peaks at full scale";
    char level[32];
    std::snprintf(level, sizeof level, "%.1f", clipped.flatPeakLevel);
    return path + " is clipped below full scale: " + std::to_string(clipped.flatPeakSamples) + " samples on flat peaks at " +
           level + " dBFS";
}

} // namespace

ConvertedAudio convertAndWarn(const std::string& path, const AudioFormat& target, std::optional<LoudnessReference> match,
                              const ConversionProgress& progress, const std::function<void(Notice)>& object)
{
    // The conversion ends before the first notice, so if it throws, `object` is not called. One
    // file can bring up to three notices, in the order below.
    ConvertedAudio converted = convertAudioFile(path, target, match, progress);
    char decibels[32];
    if (converted.sourceClipped())
        object({"source-clipped", sourceClippingText(path, converted.sourceClipping), path});
    if (converted.clipped()) {
        // The sign is printed too: a peak of 1.26 reads "+1.3 dBFS".
        std::snprintf(decibels, sizeof decibels, "%+.1f", converted.peakDecibels);
        object({"clipped", path + ": peaks at " + decibels + " dBFS, over full scale: clipped", path});
    }
    // A tenth of a decibel is below what anyone hears.
    if (converted.shortfallDecibels > 0.05) {
        // Anything over 0.05 prints as at least 0.1, so the notice never says 0.0 LU. It needs
        // `match` to be set, as it names the reference.
        std::snprintf(decibels, sizeof decibels, "%.1f", converted.shortfallDecibels);
        object({"loudness-short",
                path + ": " + decibels + " LU quieter than " + match->name + ": more gain would take its true peak over -1 dBFS",
                path});
    }
    return converted;
}
