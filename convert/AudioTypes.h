#pragma once

#include <string>
#include <string_view>

// The audio files conversion reads, "WAV, FLAC, Ogg, Opus, MP3 or AIFF", and whether a file type
// ("flac", any case) is one of them.
std::string audioTypesInWords();
bool isAudioType(std::string_view type);
