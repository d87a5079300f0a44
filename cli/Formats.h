#pragma once

// The format of a conversion: the replaced entry's own, with what the command line names in its
// place.

#include "convert/Convert.h"
#include "sound/WAVInfo.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

// A format asked for on the command line; 0 leaves a field to the sound being replaced.
struct FormatChoice {
    int rate = 0;
    int channels = 0;
    int bits = 0;
};

// --rate, --channels and --bits, checked against what a WAV entry may be. With `convert`, each
// is a usage error unless --convert is given too.
void addFormatOptions(CLI::App& command, FormatChoice& format, CLI::Option* convert);

// Raises Exception when a field is left to an entry that is not a plain PCM WAV file.
AudioFormat targetFormat(const WAVInfo& entry, const FormatChoice& choice, int index);

// Converts `path` to `target`, at the loudness of `match` (entry `index`) when given, and reports
// on standard error a peak over full scale, or a loudness it could not reach.
ConvertedAudio convertReporting(const std::string& path, const AudioFormat& target,
                                std::optional<LoudnessReference> match = std::nullopt, int index = -1);
