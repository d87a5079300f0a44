#include "archive/DRS.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Formats.h"
#include "platform/AtomicFile.h"

#include <cstdio>

namespace {

// "ARCHIVE:INDEX", split at the last colon, so that the archive's name may hold colons.
std::pair<std::string, int> parseLike(const std::string& like)
{
    const auto colon = like.rfind(':');
    std::optional<int> index = colon == std::string::npos ? std::nullopt : parseEntryIndex(like.substr(colon + 1));
    if (!index)
        throw UsageError("--like: \"" + like + "\" is not ARCHIVE:INDEX with an index from 0 to 143");
    return {like.substr(0, colon), *index};
}

} // namespace

int convertFile(const ConvertOptions& options)
{
    AudioFormat target;
    if (!options.like.empty()) {
        auto [path, index] = parseLike(options.like);
        SilentPrompter quiet;
        TDRSObject archive;
        archive.OpenReadOnly(path);
        const TWAVStream& entry = *archive.Sounds(index);
        target = targetFormat(inspectWAV(entry), options.format, index);
    } else if (options.format.rate && options.format.channels && options.format.bits) {
        target = {options.format.rate, options.format.channels, options.format.bits};
    } else {
        throw UsageError("give --like ARCHIVE:INDEX, or all of --rate, --channels and --bits");
    }

    ConvertedAudio converted = convertReporting(options.input, target);
    AtomicFileWriter writer;
    if (!writer.begin(options.output) || !writer.write(converted.wav.data(), converted.wav.size()) || !writer.commit())
        throw Exception(options.output + ": cannot be written: nothing changed");
    std::printf("converted %s to %s (%d Hz, %d channel%s, %d bits)\n", options.input.c_str(), options.output.c_str(),
                target.sampleRate, target.channels, target.channels == 1 ? "" : "s", target.bitsPerSample);
    return 0;
}
