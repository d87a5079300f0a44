/*
 * Builds the shared parts of the JSON documents, which commands put together and print. Each
 * braced list of pairs that start with a string becomes an object, with its keys in the order
 * written.
 */
#include "cli/Json.h"

#include "archive/Canonical.h"
#include "cli/ArchiveReport.h"
#include "platform/PrintableText.h"
#include "sound/WAVInfo.h"

#include <iostream>

Json jsonDocument(const std::string& command) { return {{"schema", JsonSchema}, {"command", command}}; }

Json archiveJson(const std::string& path, const TDRSObject& archive)
{
    return {
        {"path", printableText(path)},
        {"size", archive.ImageSize()},
        {"sha256", sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize()))},
        {"canonical", departuresFromCanonical(archive.Header(), archive.ImageSize()).empty()},
    };
}

// Id, offset and size come from the directory record; the digest and the format fields come from
// the entry's own bytes.
Json entryJson(const TDRSObject& archive, int index)
{
    const TDRSEntry& record = archive.Header().Directory[index];
    const TWAVStream& entry = *archive.Sounds(index);
    const WAVInfo wav = inspectWAV(entry);
    return {
        {"index", index},
        {"id", record.Id},
        {"offset", record.Offset},
        {"size", record.Size},
        {"sha256", sha256Hex(entry)},
        {"sample_rate", wav.sampleRate},
        {"channels", wav.channels},
        {"bits_per_sample", wav.bitsPerSample},
        {"format_tag", wav.formatTag},
        {"duration_ms", wav.durationMilliseconds()},
        {"well_formed", wav.wellFormed()},
        {"problems", wav.problems},
    };
}

// dump throws on text that is not valid UTF-8, which is why paths pass through printableText
// first.
void printJson(const Json& document) { std::cout << document.dump(2) << '\n'; }
