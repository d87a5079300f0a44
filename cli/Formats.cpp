#include "cli/Formats.h"

#include "cli/Console.h"

#include <cstdio>

AudioFormat targetFormat(const WAVInfo& entry, const FormatChoice& choice, int index)
{
    const bool usable = entry.wellFormed() && entry.isPCM() &&
                        (entry.bitsPerSample == 8 || entry.bitsPerSample == 16 || entry.bitsPerSample == 24 ||
                         entry.bitsPerSample == 32);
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

ConvertedAudio convertReporting(const std::string& path, const AudioFormat& target)
{
    ConvertedAudio converted = convertAudioFile(path, target);
    if (converted.clipped())
        std::fprintf(stderr, "warning: %s: peaks at %+.1f dBFS, over full scale: clipped\n", path.c_str(),
                     converted.peakDecibels);
    return converted;
}
