#pragma once

// A conversion as an edit makes it: the format to convert to, started from an entry's or the
// source file's own, with what is chosen in its place; and the conversion that says what it had to
// change.

#include "convert/Convert.h"
#include "edit/Notices.h"
#include "sound/WAVInfo.h"

#include <functional>
#include <optional>
#include <string>

// A rate, channel count and sample size chosen; 0 leaves a field to the format started from.
struct FormatOptions {
    int rate = 0;
    int channels = 0;
    int bits = 0;
};

// The format of entry `index` with the choice in its place; raises Exception when a field is left
// to an entry that is not a plain PCM WAV file.
AudioFormat entryFormat(const WAVInfo& entry, const FormatOptions& choice, int index);
// The source file's own format with the choice in its place.
AudioFormat fileFormat(const std::string& path, const FormatOptions& choice);

// Converts `path` to `target`, at the loudness of `match` when given, and says as a warning to
// `object` that its source is clipped, that the conversion took a peak over full scale, or a
// loudness it could not reach. `progress` hears how much of the source is done.
ConvertedAudio convertAndWarn(const std::string& path, const AudioFormat& target, std::optional<LoudnessReference> match,
                              const ConversionProgress& progress, const std::function<void(Notice)>& object);
