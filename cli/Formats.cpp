/*
 * Settles the format of a conversion and reports how the conversion went. The command line fills a
 * FormatChoice, whose zeros mean "not given"; entryFormat and fileFormat lay it over the format of
 * an entry or of the source file, and both end in one check of the sample rate. convertReporting
 * then runs the conversion and turns its measurements into warnings.
 */
#include "cli/Formats.h"

#include "cli/Console.h"
#include "archive/EntryNumbers.h"
#include "platform/Exception.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

namespace {

std::string rateRange() { return std::to_string(LowestRate) + " to " + std::to_string(HighestRate); }

std::string allowedBits()
{
    std::string text;
    // Three values read "a, b or c". The first is tested before the last, so a single value gets
    // no "or" in front.
    for (std::size_t i = 0; i < AllowedBits.size(); ++i)
        text += (i == 0 ? "" : i + 1 == AllowedBits.size() ? " or " : ", ") + std::to_string(AllowedBits[i]);
    return text;
}

// The choice in place of the fields of `from`; the rate checked against what an entry may have.
AudioFormat chosen(AudioFormat from, const FormatChoice& choice)
{
    // Zero leaves a field alone: 2 channels at 16 bits with only channels = 1 chosen gives 1
    // channel at 16 bits.
    if (choice.rate)
        from.sampleRate = choice.rate;
    if (choice.channels)
        from.channels = choice.channels;
    if (choice.bits)
        from.bitsPerSample = choice.bits;
    // Checked after the choice is in place, so a source with a rate out of range passes once
    // --rate replaces it.
    if (from.sampleRate < LowestRate || from.sampleRate > HighestRate)
        throw Exception("a sample rate of " + std::to_string(from.sampleRate) + " Hz is outside " + rateRange() +
                        ": give --rate");
    return from;
}

} // namespace

void addFormatOptions(CLI::App& command, FormatChoice& format, CLI::Option* convert)
{
    const std::string with = convert ? "with --convert, " : "";
    // The validators' own descriptions would run into the help's; the ranges are in the text.
    CLI::Option* options[] = {
        command.add_option("--rate", format.rate, with + "the sample rate in Hz, " + rateRange())
            ->check(CLI::Range(LowestRate, HighestRate).description(""))
            ->type_name("HZ"),
        command.add_option("--channels", format.channels,
                           with + "the number of channels, 1 to " + std::to_string(MostChannels))
            ->check(CLI::Range(1, MostChannels).description(""))
            ->type_name("N"),
        command.add_option("--bits", format.bits, with + "bits per sample: " + allowedBits())
            ->check(CLI::IsMember(std::vector<int>(AllowedBits.begin(), AllowedBits.end())).description(""))
            ->type_name("BITS"),
    };
    if (convert)
        for (CLI::Option* option : options)
            option->needs(convert);
}

AudioFormat entryFormat(const WAVInfo& entry, const FormatChoice& choice, int index)
{
    // An entry that is not usable needs all three options; chosen then overwrites every field, and
    // none of the entry's own values gets through.
    const bool usable = entry.isPlainPCM() && std::find(AllowedBits.begin(), AllowedBits.end(), entry.bitsPerSample) !=
                                                  AllowedBits.end();
    if (!usable && !(choice.rate && choice.channels && choice.bits))
        throw Exception(entryLabel(index) + " is not a plain PCM WAV file to take the format from (" +
                        entry.formatText() + "): give --rate, --channels and --bits");
    return chosen({static_cast<int>(entry.sampleRate), entry.channels, entry.bitsPerSample}, choice);
}

AudioFormat fileFormat(const std::string& path, const FormatChoice& choice) { return chosen(nativeFormat(path), choice); }

ConvertedAudio convertReporting(const std::string& path, const AudioFormat& target,
                                std::optional<LoudnessReference> match, const ConversionProgress& progress)
{
    ConvertedAudio converted = convertAudioFile(path, target, match, progress);
    char decibels[32];
    // Clipping is a warning only: the converted audio is still returned.
    if (converted.clipped()) {
        std::snprintf(decibels, sizeof decibels, "%+.1f", converted.peakDecibels);
        warn(path + ": peaks at " + decibels + " dBFS, over full scale: clipped");
    }
    // A tenth of a decibel is below what anyone hears.
    if (converted.shortfallDecibels > 0.05) {
        // At or below the limit above, one decimal could read "0.0 dB quieter". `match` is
        // dereferenced here, so a shortfall may be reported only when a reference was given.
        std::snprintf(decibels, sizeof decibels, "%.1f", converted.shortfallDecibels);
        warn(path + ": " + decibels + " dB quieter than " + match->name +
             ": more gain would take its true peak over -1 dBFS");
    }
    return converted;
}
