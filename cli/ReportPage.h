#pragma once

// The report page: one HTML file that any browser opens offline, with inline styles and pictures,
// readable without scripts, light or dark as the reader prefers, printable, and usable by keyboard
// and screen reader. Its sounds are embedded in it or linked beside it.

#include "cli/AudioFlags.h"
#include "cli/Comparison.h"
#include "platform/AtomicFile.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The page's file, written as it is made: whole at its name when finished, or not at all.
class PageFile {
public:
    PageFile(const std::string& path, bool force);
    PageFile& operator<<(std::string_view text);
    // The bytes in Base64, as a data URI's payload.
    void writeBase64(const std::uint8_t* data, std::size_t size);
    // Puts the page in place; raises Exception naming it when it cannot.
    void finish();

private:
    void flush();
    std::string path;
    AtomicFileWriter writer;
    std::string buffer;
};

// Where the players find their sounds: in the page, or in files of `folder` beside it.
struct ReportSounds {
    bool embedded = true;
    std::string folder; // as the page names it: "review_files"
};

// What the page says of one archive.
struct ArchiveAudio {
    std::string path;
    const TDRSObject* archive;
    std::map<int, EntryAudio> entries; // the entries measured
    std::vector<AudioFlag> flags;
    std::optional<double> median;      // the loudness its sounds are judged against
};

// True when a browser plays the entry: a WAV file of PCM or floats.
bool browserPlays(const EntryAudio& entry);

// The page of an archive: its figures, a chart of its loudness and its flags at the top, then a
// section for every entry with its figures, waveform and player.
void writeArchivePage(PageFile& page, const ArchiveAudio& archive, double spread, const ReportSounds& sounds);

// The page of a change: the summary diff prints at the top, then for every entry that differs the
// old and the new side by side, their waveforms at one scale, their players and figures.
void writeReviewPage(PageFile& page, const ArchiveAudio& oldArchive, const ArchiveAudio& newArchive,
                     const Comparison& comparison, const ReportSounds& sounds);
