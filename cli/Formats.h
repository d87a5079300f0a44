#pragma once

// The format of a conversion: a format to start from (an entry's, or the source file's own), with
// what the command line names in its place.

#include "convert/Convert.h"
#include "sound/WAVInfo.h"

#include <functional>
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

// A format asked for on the command line; 0 leaves a field to the format started from.
struct FormatChoice {
    int rate = 0;
    int channels = 0;
    int bits = 0;
};

// --rate, --channels and --bits, checked against what a WAV entry may be. With `convert`, each
// is a usage error unless --convert is given too.
void addFormatOptions(CLI::App& command, FormatChoice& format, CLI::Option* convert);

// The format of entry `index` with the choice in its place; raises Exception when a field is left
// to an entry that is not a plain PCM WAV file.
AudioFormat entryFormat(const WAVInfo& entry, const FormatChoice& choice, int index);
// The source file's own format with the choice in its place.
AudioFormat fileFormat(const std::string& path, const FormatChoice& choice);

// Converts `path` to `target`, at the loudness of `match` when given, and reports on standard
// error a peak over full scale, or a loudness it could not reach. `progress` hears how many
// seconds of the source are done, of how many.
ConvertedAudio convertReporting(const std::string& path, const AudioFormat& target,
                                std::optional<LoudnessReference> match = std::nullopt,
                                const ConversionProgress& progress = {});
