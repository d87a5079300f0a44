#pragma once

// The target format of a conversion: the replaced entry's own, with what the command line
// names in its place.

#include "cli/Commands.h"
#include "cli/Convert.h"
#include "sound/WAVInfo.h"

// Raises Exception when a field is left to an entry that is not a plain PCM WAV file.
AudioFormat targetFormat(const WAVInfo& entry, const FormatChoice& choice, int index);

// Converts `path` to `target` and reports a peak over full scale on standard error.
ConvertedAudio convertReporting(const std::string& path, const AudioFormat& target);
