#include "cli/AudioFlags.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/EntryFiles.h"
#include "cli/NumberOptions.h"
#include "cli/PageSounds.h"
#include "cli/ReportPage.h"
#include "cli/ArchiveReport.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// How much sound a page may carry inside it: past a gigabyte a browser takes minutes to open it.
const NumberRange EmbeddedMiB {.lowest = 0, .highest = 1024, .unit = "MiB"};

struct ReportOptions {
    std::string archive;
    std::string output;
    std::optional<std::string> against; // the archive before: a page of the change
    double embedMiB = 64;               // sounds up to this much go inside the page
    bool link = false;                  // sounds always beside the page
    double spread = DefaultLoudnessSpread;
    bool force = false;
};

// Measures the entries, and judges them against the median of `reference`, or their own.
ArchiveAudio measured(const std::string& path, const TDRSObject& archive, const std::vector<int>& which,
                      std::optional<double> referenceMedian, double spread, Progress& progress, int& done)
{
    ArchiveAudio audio {path, &archive, {}, {}, {}};
    std::vector<EntryAudio> entries = measureEntries(archive, which, [&] { progress.step(++done); });
    audio.median = referenceMedian ? referenceMedian : medianLoudness(entries);
    audio.flags = audioFlags(entries, audio.median, spread);
    for (EntryAudio& entry : entries)
        audio.entries.emplace(entry.index, std::move(entry));
    return audio;
}

// The entries of `which` that the page gives a player.
std::set<int> playedEntries(const ArchiveAudio& audio, const std::vector<int>& which)
{
    std::set<int> played;
    for (int index : which)
        if (browserPlays(audio.entries.at(index)))
            played.insert(index);
    return played;
}

// How many bytes of sound the page's players would carry.
std::size_t playedBytes(const ArchiveAudio& audio, const std::vector<int>& which)
{
    std::size_t bytes = 0;
    for (int index : playedEntries(audio, which))
        bytes += static_cast<std::size_t>(audio.archive->Sounds(index)->Size());
    return bytes;
}

// The sounds of the players as files of a folder beside the page: NNN.wav, or for a change
// old/NNN.wav and new/NNN.wav.
void writeSoundFiles(const std::string& folder, const ArchiveAudio& newAudio, const ArchiveAudio* oldAudio,
                     const std::vector<int>& which)
{
    std::vector<NamedContents> files;
    for (const auto& [side, audio] : {std::pair {"old/", oldAudio}, std::pair {"new/", &newAudio}}) {
        if (!audio)
            continue;
        for (NamedContents& file : entryFiles(*audio->archive, playedEntries(*audio, which))) {
            file.name = (oldAudio ? side : "") + file.name;
            files.push_back(file);
        }
    }
    writePageSounds(folder, files);
}

std::string archiveHash(const TDRSObject& archive)
{
    return sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize()));
}

Outcome writeReport(const ReportOptions& options)
{
    if (!options.force && fs::exists(fs::symlink_status(options.output)))
        throw Exception(options.output + ": already exists (--force overwrites it)");
    SilentPrompter quiet;
    TDRSObject newArchive, oldArchive;
    loadArchive(newArchive, options.archive, FileAccess::Read);
    if (options.against)
        loadArchive(oldArchive, *options.against, FileAccess::Read);

    const std::optional<Comparison> comparison =
        options.against ? std::optional<Comparison>(compareArchives(oldArchive, newArchive)) : std::nullopt;
    const std::vector<int> shown = comparison ? comparison->differing : everyEntry();
    int done = 0;
    Progress progress("measuring", DRSEntryCount + (comparison ? long(shown.size()) : 0L), "entries");
    // The new archive is measured whole: its median is what every sound is judged against.
    const ArchiveAudio newAudio = measured(options.archive, newArchive, everyEntry(), std::nullopt, options.spread,
                                           progress, done);
    const ArchiveAudio oldAudio = comparison ? measured(*options.against, oldArchive, shown, newAudio.median,
                                                        options.spread, progress, done)
                                             : ArchiveAudio {};

    const std::size_t bytes = playedBytes(newAudio, shown) + (comparison ? playedBytes(oldAudio, shown) : 0);
    std::vector<std::string> hashes = {archiveHash(newArchive)};
    if (comparison)
        hashes.push_back(archiveHash(oldArchive));
    const std::string soundsFolder = pageSoundsFolder(options.output, hashes);
    const ReportSounds sounds {!options.link && double(bytes) <= options.embedMiB * 1024 * 1024,
                              fs::path(soundsFolder).filename().string()};
    // The sounds first, then the page that names them: a page is never in place before its sounds.
    if (!sounds.embedded)
        writeSoundFiles(soundsFolder, newAudio, comparison ? &oldAudio : nullptr, shown);
    PageFile page(options.output, options.force);
    if (comparison)
        writeReviewPage(page, oldAudio, newAudio, *comparison, sounds);
    else
        writeArchivePage(page, newAudio, options.spread, sounds);
    page.finish();
    removeOlderPageSounds(options.output, sounds.embedded ? std::string() : soundsFolder);

    const std::size_t flags = newAudio.flags.size() + oldAudio.flags.size();
    say("wrote " + options.output + ": " + counted(shown.size(), "entry", "entries") + ", " +
        counted(flags, "flag", "flags") + "; " +
        (sounds.embedded ? "the sounds are in the page" : "the sounds are in " + soundsFolder));
    return Outcome::Done;
}

} // namespace

Command addReportCommand(CLI::App& app)
{
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Write a page that shows and plays every entry, or with --against the entries that changed");
    command->add_option("ARCHIVE", options->archive, "the DRS archive; with --against, the new one")->required();
    command->add_option("-o,--output", options->output, "the HTML page to write")->type_name("OUT")->required();
    command->add_option("--against", options->against, "the archive before: a page of the change, old beside new")
        ->type_name("ARCHIVE");
    CLI::Option* link = command->add_flag("--link", options->link, "write the sounds beside the page, never in it");
    addNumberOption(*command, "--embed", options->embedMiB, EmbeddedMiB, "MIB",
                    "put the sounds in the page while they come to at most this many MiB, " + EmbeddedMiB.words() +
                        "; 64 unless given")
        ->excludes(link);
    addNumberOption(*command, "--loudness-spread", options->spread, LoudnessSpreads, "LU",
                    "flag a sound this many LU from the archive's median, " + LoudnessSpreads.words() +
                        "; 6 unless given");
    command->add_flag("--force", options->force, "replace the page and its sounds when they exist");
    addQuietOption(*command);
    return {command, [options] { return writeReport(*options); }};
}
