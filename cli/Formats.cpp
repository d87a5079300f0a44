#include "cli/Formats.h"

#include "cli/Console.h"
#include "cli/EntryNumbers.h"
#include "platform/Exception.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

void addFormatOptions(CLI::App& command, FormatChoice& format, CLI::Option* convert)
{
    const std::string with = convert ? "with --convert, " : "";
    CLI::Option* options[] = {
        command.add_option("--rate", format.rate, with + "the sample rate in Hz, 4000 to 192000")
            ->check(CLI::Range(LowestRate, HighestRate)),
        command.add_option("--channels", format.channels, with + "the number of channels, 1 to 8")
            ->check(CLI::Range(1, MostChannels)),
        command.add_option("--bits", format.bits, with + "bits per sample: 8, 16, 24 or 32")
            ->check(CLI::IsMember(std::vector<int>(AllowedBits.begin(), AllowedBits.end()))),
    };
    if (convert)
        for (CLI::Option* option : options)
            option->needs(convert);
}

AudioFormat targetFormat(const WAVInfo& entry, const FormatChoice& choice, int index)
{
    const bool usable = entry.isPlainPCM() && std::find(AllowedBits.begin(), AllowedBits.end(), entry.bitsPerSample) !=
                                                  AllowedBits.end();
    AudioFormat target {
        choice.rate ? choice.rate : usable ? static_cast<int>(entry.sampleRate) : 0,
        choice.channels ? choice.channels : usable ? entry.channels : 0,
        choice.bits ? choice.bits : usable ? entry.bitsPerSample : 0,
    };
    if (!target.sampleRate || !target.channels || !target.bitsPerSample) {
        throw Exception("entry " + entryNumber(index) + " is not a plain PCM WAV file to take the format from (" +
                        entry.formatText() + "): give --rate, --channels and --bits");
    }
    if (target.sampleRate < LowestRate || target.sampleRate > HighestRate)
        throw Exception("a sample rate of " + std::to_string(target.sampleRate) + " Hz is outside 4000 to 192000");
    return target;
}

ConvertedAudio convertReporting(const std::string& path, const AudioFormat& target,
                                std::optional<LoudnessReference> match, int index)
{
    ConvertedAudio converted = convertAudioFile(path, target, match);
    char decibels[32];
    if (converted.clipped()) {
        std::snprintf(decibels, sizeof decibels, "%+.1f", converted.peakDecibels);
        warn(path + ": peaks at " + decibels + " dBFS, over full scale: clipped");
    }
    // A tenth of a decibel is below what anyone hears.
    if (converted.shortfallDecibels > 0.05) {
        std::snprintf(decibels, sizeof decibels, "%.1f", converted.shortfallDecibels);
        warn(path + ": " + decibels + " dB quieter than entry " + entryNumber(index) +
             ": more gain would take its true peak over -1 dBFS");
    }
    return converted;
}
