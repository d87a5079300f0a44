/*
 * Names a file's kind by comparing its first bytes with known signatures; the first match wins,
 * and no match gives an empty string.
 */
#include "sound/FileKind.h"

#include <cstring>
#include <string_view>
#include <utility>

std::string fileKindOf(const std::uint8_t* bytes, std::size_t size)
{
    // The length is tested before the compare, so a short or empty input is not read past its end.
    auto has = [&](std::string_view magic, std::size_t at) {
        return size >= at + magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
    };
    if (has("RIFF", 0))
        return has("WAVE", 8) ? "a WAV file" : "a RIFF file";
    const std::pair<std::string_view, const char*> kinds[] = {
        {"fLaC", "a FLAC file"}, {"OggS", "an Ogg file"}, {"ID3", "an MP3 file"}, {"FORM", "an AIFF file"}};
    for (const auto& [magic, kind] : kinds)
        if (has(magic, 0))
            return kind;
    // An MPEG audio frame begins with eleven set bits, and no file of text does.
    if (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)
        return "an MP3 file";
    return {};
}
