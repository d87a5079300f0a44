/*
 * Adds the list command, which shows every entry of an archive with its directory record and its
 * WAV format. listArchive loads the archive and wraps it in a Listing, which show prints as a
 * table through printText or as a document through toJson. Nothing is written to the archive.
 */
#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "sound/WAVInfo.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

namespace {

struct ListOptions {
    std::string archive;
    bool json = false;
    bool hash = false;
};

// What list shows: the archive as loaded, one row an entry.
struct Listing {
    // Not owned: it points at the archive local to listArchive, which outlives the printing.
    const LoadedArchive* loaded;
    bool hash;
};

// The first 12 hexadecimal digits of an entry's SHA-256: enough to tell entries apart at a glance.
constexpr std::size_t ShortHash = 12;

void printText(const Listing& listing)
{
    // The column widths here and in the row format below must be changed together, or headings and
    // figures drift apart.
    std::printf("%5s %6s %10s %10s %6s %2s %4s %6s %9s %s%s\n", "index", "id", "offset", "size", "rate", "ch", "bits",
                "format", "seconds", "wav", listing.hash ? "  sha256" : "");
    const TDRSObject& archive = listing.loaded->archive;
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry& record = archive.Header().Directory[i];
        // Offset and size come from the directory record, while the format columns come from
        // inspecting the entry's own bytes.
        const WAVInfo wav = inspectWAV(*archive.Sounds(i));
        // The hash is computed only when asked for. The text brings its own two leading spaces, so
        // that without --hash the row ends after the "wav" column, which is padded to three
        // characters to keep the hashes aligned under "ok" and "bad" alike.
        const std::string digest = listing.hash ? "  " + sha256Hex(*archive.Sounds(i)).substr(0, ShortHash) : "";
        std::printf("%5s %6d %10d %10d %6u %2u %4u %6s %9.3f %-3s%s\n", entryNumber(i).c_str(), record.Id, record.Offset,
                    record.Size, wav.sampleRate, wav.channels, wav.bitsPerSample, wav.formatName().c_str(),
                    wav.durationSeconds(), wav.wellFormed() ? "ok" : "bad", digest.c_str());
    }
}

Json toJson(const Listing& listing)
{
    // The `hash` field is not read here: --hash changes the table alone.
    Json document = jsonDocument("list");
    document["archive"] = archiveJson(*listing.loaded);
    document["entries"] = Json::array();
    for (int i = 0; i < DRSEntryCount; ++i)
        document["entries"].push_back(entryJson(listing.loaded->archive, i));
    return document;
}

Outcome listArchive(const ListOptions& options)
{
    LoadedArchive archive;
    loadArchive(archive, options.archive, FileAccess::Read);
    show(Listing {&archive, options.hash}, options.json);
    return Outcome::Done;
}

} // namespace

Command addListCommand(CLI::App& app)
{
    // Shared with the lambda, since CLI11 stores the parsed values here after this function has
    // returned.
    auto options = std::make_shared<ListOptions>();
    CLI::App* command = app.add_subcommand("list", "One row per entry: directory record and WAV format");
    Command list {command, [options] { return listArchive(*options); }, {}};
    list.rules.require(command->add_option("ARCHIVE", options->archive, "the DRS archive"));
    addJsonOption(*command, options->json);
    command->add_flag("--hash", options->hash, "a column with the start of each entry's SHA-256");
    addExamples(*command, {"list sounds.drs --hash          one row per entry, with the start of its SHA-256",
                           "list sounds.drs --json > sounds.json"});
    return list;
}
