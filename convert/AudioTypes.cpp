/*
 * Answers both questions from one table of type names and extensions, so the list shown to users
 * and the test of a file type stay in step.
 */
#include "convert/AudioTypes.h"

#include "platform/Words.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

struct AudioType {
    const char* name;
    std::vector<std::string_view> extensions;
};

const std::vector<AudioType>& audioTypes()
{
    // Extensions must be lower case and without a dot, since isAudioType() lowers only its
    // argument and compares whole strings: "FLAC" matches, ".flac" does not.
    static const std::vector<AudioType> types = {{"WAV", {"wav"}}, {"FLAC", {"flac"}}, {"Ogg", {"ogg", "oga"}},
                                                 {"Opus", {"opus"}}, {"MP3", {"mp3"}},  {"AIFF", {"aiff", "aif"}}};
    return types;
}

} // namespace

std::string audioTypesInWords()
{
    std::vector<std::string> names;
    for (const AudioType& type : audioTypes())
        names.push_back(type.name);
    return joinedAsList(names, "or");
}

bool isAudioType(std::string_view type)
{
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const AudioType& known : audioTypes())
        if (std::find(known.extensions.begin(), known.extensions.end(), lower) != known.extensions.end())
            return true;
    return false;
}
