#pragma once

// The options of a conversion: the format to convert to, started from an entry's or the source
// file's own, with what --rate, --channels and --bits name in its place; and the conversion that
// says on standard error what it had to change.

#include "cli/Console.h"
#include "convert/Convert.h"
#include "sound/WAVInfo.h"

#include <functional>
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

class Rules;

// --rate, --channels and --bits as given; 0 leaves a field to the format started from.
struct FormatOptions {
    int rate = 0;
    int channels = 0;
    int bits = 0;
};

// --rate, --channels and --bits, checked against what a WAV entry may be; they need `convert`
// (--convert) where it is given.
void addFormatOptions(CLI::App& command, FormatOptions& format, Rules& rules, CLI::Option* convert = nullptr);

// The format of entry `index` with the choice in its place; raises Exception when a field is left
// to an entry that is not a plain PCM WAV file.
AudioFormat entryFormat(const WAVInfo& entry, const FormatOptions& choice, int index);
// The source file's own format with the choice in its place.
AudioFormat fileFormat(const std::string& path, const FormatOptions& choice);

// Converts `path` to `target`, at the loudness of `match` when given, and says as a warning that
// its source is clipped, that the conversion took a peak over full scale, or a loudness it could
// not reach; each warning goes to `object`, standard error unless given. `progress` hears how many
// seconds of the source are done, of how many.
ConvertedAudio convertAndWarn(const std::string& path, const AudioFormat& target,
                              std::optional<LoudnessReference> match = std::nullopt,
                              const ConversionProgress& progress = {},
                              const std::function<void(Notice)>& object = warn);
