/*
 * Builds the JSON shapes that documents share; the overloads taking a loaded archive only gather
 * inputs for the overload that lists the keys, so each shape is written once.
 */
#include "facts/Json.h"

#include "facts/Hashes.h"
#include "platform/PrintableText.h"
#include "sound/WAVInfo.h"

#include <cmath>

Json jsonDocument(const std::string& command) { return {{"schema", JsonSchema}, {"command", command}}; }

Json archiveJson(const ArchiveFacts& facts)
{
    return {
        {"path", printableText(facts.path)},
        {"size", facts.size},
        {"sha256", facts.sha256},
        {"canonical", facts.canonical},
    };
}

Json archiveJson(const LoadedArchive& loaded) { return archiveJson(archiveFacts(loaded)); }

Json entryJson(int index, const TDRSEntry& record, const std::uint8_t* bytes, std::size_t size)
{
    const WAVInfo wav = inspectWAV(bytes, size);
    // Offset and size come from the directory record, while the hash and the sound's facts come
    // from the bytes passed in, so the caller must pair them rightly. Keys are written out in this
    // order.
    return {
        {"index", index},
        {"id", record.Id},
        {"offset", record.Offset},
        {"size", record.Size},
        {"sha256", sha256Hex(bytes, size)},
        {"sample_rate", wav.sampleRate},
        {"channels", wav.channels},
        {"bits_per_sample", wav.bitsPerSample},
        {"format_tag", wav.formatTag},
        {"duration_ms", wav.durationMilliseconds()},
        {"well_formed", wav.wellFormed()},
        {"problems", wav.problems},
    };
}

Json entryJson(const TDRSObject& archive, int index)
{
    const TWAVStream& entry = *archive.Sounds(index);
    // The one index picks both the sound and its directory record.
    return entryJson(index, archive.Header().Directory[index], entry.Memory(), static_cast<std::size_t>(entry.Size()));
}

// NaN becomes null too, as does either infinity; -3.5 stays a number.
Json numberOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }
