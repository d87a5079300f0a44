/*
 * Renders an archive, or a change between two archives, as one HTML page and writes it to disk
 * piece by piece. writeArchivePage and writeReviewPage build the markup in reading order through
 * shared helpers for rows, flags, data attributes and sounds, all streaming into one PageFile.
 * PageFile gathers text in a buffer and hands it to its AtomicFileWriter in blocks. The page
 * writers close the markup but do not commit the file: finish() must be called once after them. A
 * write that fails at any point throws an Exception naming the path.
 */
#include "cli/ReportPage.h"

#include "archive/Canonical.h"
#include "archive/EntryNumbers.h"
#include "cli/ArchiveReport.h"
#include "cli/PageText.h"
#include "cli/Waveform.h"
#include "platform/Exception.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace {

// Written out a megabyte at a time.
constexpr std::size_t PageBlock = 1 << 20;

// Colours go through custom properties, so the dark scheme redefines those alone. The class names
// must agree with the markup written below: the flag sign, for one, appears just when "flagged" is
// on the section and the h3 is its direct child.
constexpr const char* Style = R"(
:root { color-scheme: light dark; --ink: #1d1d22; --paper: #fdfdfb; --muted: #5b5b66; --line: #d4d4da;
  --wave: #346ec4; --flag: #b3261e; --apart: #d0661c; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e8e8ec; --paper: #16161a; --muted: #a3a3ad; --line: #3a3a44; --wave: #7aa7f0;
    --flag: #ff8a80; --apart: #ffb170; } }
body { font: 15px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--paper);
  margin: 0 auto; max-width: 72rem; padding: 1rem 1.5rem 3rem; }
h1 { font-size: 1.6rem; margin: 0.2rem 0 0.8rem; overflow-wrap: anywhere; }
h2 { font-size: 1.25rem; margin: 1.6rem 0 0.6rem; border-bottom: 1px solid var(--line); }
h3 { font-size: 1.1rem; margin: 0 0 0.5rem; }
h4 { font-size: 1rem; margin: 0 0 0.4rem; color: var(--muted); }
.kind { color: var(--muted); margin: 0; }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 0.1rem 1rem 0.1rem 0; vertical-align: top; }
th { font-weight: 600; }
code { overflow-wrap: anywhere; }
.entry { border-top: 1px solid var(--line); padding: 1rem 0; }
.flagged > h3::after { content: " \2691"; color: var(--flag); }
.flags { color: var(--flag); padding-left: 1.2rem; margin: 0.3rem 0 0.6rem; }
.flags a { color: inherit; }
.sound { margin: 0.4rem 0 0.6rem; }
.waveform { display: block; width: 100%; height: 4.5rem; margin-bottom: 0.3rem; }
.waveform path { fill: var(--wave); }
.chart { display: block; width: 100%; height: 10rem; border-bottom: 1px solid var(--line); }
.chart rect { fill: var(--wave); }
.chart rect.apart { fill: var(--apart); }
.chart .median { stroke: var(--ink); stroke-width: 1; stroke-dasharray: 4 3; vector-effect: non-scaling-stroke; }
.none { color: var(--muted); font-style: italic; }
.pair { display: grid; grid-template-columns: 1fr 1fr; gap: 1.5rem; }
.summary { white-space: pre-wrap; font-size: 0.9rem; }
audio { width: 100%; max-width: 28rem; }
a:focus-visible, audio:focus-visible { outline: 2px solid var(--wave); outline-offset: 2px; }
@media (max-width: 40rem) { .pair { grid-template-columns: 1fr; } }
@media print { body { max-width: none; } audio { display: none; } .entry { break-inside: avoid; } }
)";

std::string secondsText(double seconds) { return fixedText(seconds, 3) + " s"; }

// The one source of an entry's anchor, such as "entry-017": the section's id, its heading's id and
// the links in the flag list all build on it, so they cannot drift apart.
std::string anchorOf(int index) { return "entry-" + entryNumber(index); }

// "sounds.drs" of "mods/sounds.drs": how the page names an archive.
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Takes the title as plain text and escapes it here. The style sheet goes in unescaped, so it must
// never hold a closing style tag.
void beginPage(PageFile& page, const std::string& title)
{
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
         << htmlText(title) << "</title>\n<style>" << Style << "</style>\n</head>\n<body>\n";
}

// Closes the body and html elements that beginPage leaves open; the last text of a page, but not
// the end of the file's writing, which is finish().
void endPage(PageFile& page) { page << "</body>\n</html>\n"; }

// A table of two columns, the first of headers: one row for each pair.
void writeRows(PageFile& page, const char* className, const std::vector<std::pair<std::string, std::string>>& rows)
{
    // Names and values go out as markup without escaping, which lets a value hold a code element.
    // Whoever builds the rows must therefore pass any text from a file or a path through htmlText
    // first.
    page << "<table class=\"" << className << "\"><tbody>\n";
    for (const auto& [name, value] : rows)
        page << "<tr><th scope=\"row\">" << name << "</th><td>" << value << "</td></tr>\n";
    page << "</tbody></table>\n";
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

// The path is shown in full here, while the headings show just the file name. The hash covers the
// whole image, and the archive counts as canonical when the list of departures comes back empty.
std::vector<std::pair<std::string, std::string>> aboutRows(const ArchiveAudio& audio)
{
    const TDRSObject& archive = *audio.archive;
    return {
        {"File", htmlText(audio.path)},
        {"Size", std::to_string(archive.ImageSize()) + " bytes"},
        {"SHA-256", "<code>" + sha256Hex(archive.Image(), static_cast<std::size_t>(archive.ImageSize())) + "</code>"},
        {"Canonical", yesNo(departuresFromCanonical(archive.Header(), archive.ImageSize()).empty())},
    };
}

// The entry's figures, as far as it could be measured.
std::vector<std::pair<std::string, std::string>> figureRows(const EntryAudio& entry, const TWAVStream& stream)
{
    std::vector<std::pair<std::string, std::string>> rows = {{"Format", htmlText(entry.wav.formatText())}};
    // An entry that could not be measured keeps two rows, Format and Size.
    if (const auto& sound = entry.measures) {
        // "FS" follows a peak just when it is finite: silence has a peak of minus infinity
        // decibels, which is no level to relate to full scale. A missing true peak is told apart
        // from that and reads "not measured". The DC offset is a fraction, so 0.0123 shows as
        // 1.23%.
        rows.insert(rows.end(), {
            {"Duration", secondsText(sound->seconds)},
            {"Loudness", loudnessText(*sound)},
            {"Sample peak", decibelText(sound->samplePeak) + (std::isfinite(sound->samplePeak) ? "FS" : "")},
            {"True peak", !sound->truePeak ? "not measured"
                                           : decibelText(*sound->truePeak) + (std::isfinite(*sound->truePeak) ? "FS" : "")},
            {"Clipped samples", std::to_string(sound->clippedSamples)},
            {"DC offset", fixedText(sound->dcOffset * 100, 2) + "% of full scale"},
            {"Leading silence", secondsText(sound->leadingSilence)},
            {"Trailing silence", secondsText(sound->trailingSilence)},
        });
    }
    rows.push_back({"Size", std::to_string(stream.Size()) + " bytes"});
    return rows;
}

// The figures as data attributes of the entry's section, for scripts that read the page.
std::string dataAttributes(const EntryAudio& entry)
{
    // Begins with a space because callers put the result straight after the closing quote of
    // another attribute. The index is plain decimal here, 17 and not 017.
    std::string text = " data-index=\"" + std::to_string(entry.index) + "\"";
    const auto& sound = entry.measures;
    if (!sound)
        return text;
    // A value that is not finite leaves its attribute out, so a script finds nothing rather than
    // "nan" or "inf".
    auto add = [&text](const char* name, double value, int decimals) {
        if (std::isfinite(value))
            text += std::string(" data-") + name + "=\"" + fixedText(value, decimals) + "\"";
    };
    // Times are in whole milliseconds: 1.25 s becomes data-duration-ms="1250".
    add("duration-ms", sound->seconds * 1000, 0);
    // NAN stands for an absent loudness, which makes add drop the attribute.
    add("loudness", sound->loudness.value_or(NAN), 2);
    add("sample-peak", sound->samplePeak, 2);
    add("true-peak", sound->truePeak.value_or(NAN), 2);
    add("clipped", double(sound->clippedSamples), 0);
    // The plain fraction, not the percentage of the table: 0.0123 stays 0.0123.
    add("dc-offset", sound->dcOffset, 4);
    add("leading-ms", sound->leadingSilence * 1000, 0);
    add("trailing-ms", sound->trailingSilence * 1000, 0);
    return text;
}

void writeFlags(PageFile& page, const std::vector<AudioFlag>& flags, int index)
{
    // The list holds the flags of the whole archive, so this entry's are picked out first; with
    // none, no empty list element is written.
    std::string items;
    for (const AudioFlag& flag : flags)
        if (flag.index == index)
            items += "<li>" + htmlText(flag.text) + "</li>";
    if (!items.empty())
        page << "<ul class=\"flags\" aria-label=\"Flags\">" << items << "</ul>\n";
}

bool flagged(const std::vector<AudioFlag>& flags, int index)
{
    for (const AudioFlag& flag : flags)
        if (flag.index == index)
            return true;
    return false;
}

// The waveform and the player of one entry; `side` names it ("Entry 017", "Entry 017 before").
void writeSound(PageFile& page, const EntryAudio& entry, const TWAVStream& stream, const std::string& side,
                const std::string& linkedName, const ReportSounds& sounds, double span)
{
    // The div is closed on both ways out of this function. The span is the share of the width the
    // waveform takes, 1.0 being all of it.
    page << "<div class=\"sound\">";
    // Waveform and player are decided apart: a sound can be measured and still have no player.
    // Without measures both notes appear, since browserPlays asks for measures too.
    if (entry.measures) {
        const std::string label = "Waveform of " + side + ": " + secondsText(entry.measures->seconds) + ", " +
                                  (entry.measures->channels == 1 ? "1 channel" : std::to_string(entry.measures->channels) + " channels");
        page << waveformSvg(*entry.measures, label, span);
    } else {
        page << "<p class=\"none\">No waveform: not a WAV file that can be decoded.</p>";
    }
    if (!browserPlays(entry)) {
        page << "<p class=\"none\">No player: browsers play WAV files of PCM or floats only.</p></div>\n";
        return;
    }
    // Leaves the src attribute open; one of the two branches fills it, and the quote after them
    // closes it.
    page << "<audio controls preload=\"metadata\" aria-label=\"" << htmlText(side) << "\" src=\"";
    if (sounds.embedded) {
        page << "data:audio/wav;base64,";
        // Encoded straight into the page, so a long sound is never held as one whole base64
        // string. Base64 has no character that needs escaping in an attribute.
        page.writeBase64(stream.Memory(), static_cast<std::size_t>(stream.Size()));
    } else {
        // A path relative to the page, such as FOLDER/017.wav, or FOLDER/old/017.wav in a review.
        page << htmlText(sounds.folder + "/" + linkedName);
    }
    page << "\"></audio></div>\n";
}

} // namespace

// The writer is opened here, so a PageFile that exists can be written to; a path that cannot be
// opened, or a page that must be kept without force, fails before any markup is made.
PageFile::PageFile(const std::string& path, bool force)
    : path(path), writer(AtomicFileWriter::Links::Replace,
                         force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep)
{
    if (!writer.begin(path))
        throw Exception("cannot write " + path + ": " + writer.reason());
}

PageFile& PageFile::operator<<(std::string_view text)
{
    // The text is added before the size is checked, so the buffer may pass a block by the length
    // of the last piece. What stays below a block waits for a later call or for finish().
    buffer += text;
    if (buffer.size() >= PageBlock)
        flush();
    return *this;
}

void PageFile::writeBase64(const std::uint8_t* data, std::size_t size)
{
    // Whole groups of three bytes at a time, so that no padding falls in the middle.
    constexpr std::size_t Chunk = 3 * 65536;
    // A full chunk of 196608 bytes gives 262144 characters, and EVP_EncodeBlock adds a terminating
    // NUL, hence the extra one.
    std::string encoded(4 * Chunk / 3 + 1, '\0');
    // With 200000 bytes the second round takes the last 3392 and gives 4524 characters, one of
    // them padding. Just the last round can be padded; a size of zero writes nothing.
    for (std::size_t at = 0; at < size; at += Chunk) {
        const auto length = static_cast<int>(std::min(Chunk, size - at));
        // The returned count leaves out the NUL, so the terminator does not reach the page.
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), data + at, length);
        *this << std::string_view(encoded.data(), static_cast<std::size_t>(written));
    }
}

void PageFile::flush()
{
    // The buffer is emptied after the write has succeeded; until then the exception leaves it as
    // it was.
    if (!writer.write(buffer.data(), buffer.size()))
        throw Exception("cannot write " + path + ": " + writer.reason());
    buffer.clear();
}

void PageFile::finish()
{
    // The tail, usually less than a block, is still in the buffer and has to go out before the
    // commit. Text added after this call would miss the committed page.
    flush();
    if (!writer.commit())
        throw Exception("cannot write " + path + ": " + writer.reason());
}

bool browserPlays(const EntryAudio& entry)
{
    // The tag is read early but counts just when hasFormat() holds. A measured entry with a tag
    // other than these three gets a waveform and no player.
    const std::uint16_t tag = entry.wav.formatTag;
    return entry.measures && entry.wav.riffWave && entry.wav.hasFormat() && (tag == 1 || tag == 3 || tag == 65534);
}

void writeArchivePage(PageFile& page, const ArchiveAudio& audio, double spread, const ReportSounds& sounds)
{
    const TDRSObject& archive = *audio.archive;
    const std::optional<double>& median = audio.median;
    const std::string name = fileNameOf(audio.path);
    beginPage(page, name + ": sound archive report");
    page << "<header>\n<p class=\"kind\">Sound archive report</p>\n<h1>" << htmlText(name) << "</h1>\n";
    std::vector<std::pair<std::string, std::string>> about = aboutRows(audio);
    about.push_back({"Median loudness", median ? decibelText(*median) : "none: every entry is silent or no sound"});
    writeRows(page, "about", about);

    // Counts entries by the wording of their format; those that are no WAV file share one line.
    std::map<std::string, int> counts;
    for (const auto& [index, entry] : audio.entries)
        ++counts[entry.wav.riffWave ? entry.wav.formatText() : "not a WAV file"];
    // The most common format first.
    std::vector<std::pair<int, std::string>> formats;
    // Counts are stored negated so that a plain ascending sort puts the largest first, with equal
    // counts in order of format name: 3 and 140 become -3 and -140, and -140 sorts first. The sign
    // is turned back when the rows are written.
    for (const auto& [format, count] : counts)
        formats.push_back({-count, format});
    std::sort(formats.begin(), formats.end());
    page << "<h2>Formats</h2>\n<table class=\"formats\"><thead><tr><th scope=\"col\">Entries</th>"
            "<th scope=\"col\">Format</th></tr></thead><tbody>\n";
    for (const auto& [count, format] : formats)
        page << "<tr><td>" << std::to_string(-count) << "</td><td>" << htmlText(format) << "</td></tr>\n";
    page << "</tbody></table>\n";

    // Entries with no loudness get a bar record too, with an empty value, so the chart is given
    // every entry of the report.
    std::vector<LoudnessBar> bars;
    for (const auto& [index, entry] : audio.entries)
        bars.push_back({index, entry.measures ? entry.measures->loudness : std::nullopt});
    // The chart and its caption get the same median and spread, so the marks and the words
    // describing them agree. Without a median the caption ends after the range.
    page << "<h2>Loudness</h2>\n<figure>" << loudnessChartSvg(bars, median, spread)
         << "<figcaption>One bar for each entry, from -70 to 0 LUFS"
         << (median ? "; the line is the archive's median, " + decibelText(*median) + "; the marked bars lie more than " +
                          fixedText(spread, 1) + " LU from it"
                    : std::string())
         << ".</figcaption></figure>\n";

    page << "<h2>Flags</h2>\n";
    if (audio.flags.empty())
        page << "<p>None: no entry is clipped, off-centre, silent, cut short, apart in loudness or no WAV file.</p>\n";
    else {
        page << "<ul class=\"flags\">\n";
        // Each link leads to the section of its entry further down, which carries the same anchor
        // as its id.
        for (const AudioFlag& flag : audio.flags)
            page << "<li><a href=\"#" << anchorOf(flag.index) << "\">" << entryLabel(flag.index) << "</a>: "
                 << htmlText(flag.text) << "</li>\n";
        page << "</ul>\n";
    }
    page << "</header>\n<main>\n<h2>Entries</h2>\n";
    for (const auto& [index, entry] : audio.entries) {
        const TWAVStream& stream = *archive.Sounds(index);
        // The section is labelled by its own heading through the shared anchor, and the data
        // attributes follow the id's closing quote.
        page << "<section class=\"entry" << (flagged(audio.flags, index) ? " flagged" : "") << "\" id=\""
             << anchorOf(index) << "\"" << dataAttributes(entry) << " aria-labelledby=\"" << anchorOf(index)
             << "-title\">\n<h3 id=\"" << anchorOf(index) << "-title\">Entry " << entryNumber(index) << "</h3>\n";
        writeFlags(page, audio.flags, index);
        // Each waveform fills the width here, so the widths of two entries say nothing about their
        // relative lengths.
        writeSound(page, entry, stream, "entry " + entryNumber(index), entryFileName(index), sounds, 1.0);
        writeRows(page, "figures", figureRows(entry, stream));
        page << "</section>\n";
    }
    page << "</main>\n";
    endPage(page);
}

void writeReviewPage(PageFile& page, const ArchiveAudio& oldAudio, const ArchiveAudio& newAudio,
                     const Comparison& comparison, const ReportSounds& sounds)
{
    beginPage(page, fileNameOf(oldAudio.path) + " to " + fileNameOf(newAudio.path) + ": review");
    page << "<header>\n<p class=\"kind\">Review of a change</p>\n<h1>" << htmlText(fileNameOf(oldAudio.path))
         << " &rarr; " << htmlText(fileNameOf(newAudio.path)) << "</h1>\n";
    page << "<h2>Old</h2>\n";
    writeRows(page, "about", aboutRows(oldAudio));
    page << "<h2>New</h2>\n";
    writeRows(page, "about", aboutRows(newAudio));
    page << "<h2>Summary</h2>\n<pre class=\"summary\">";
    // The lines are escaped one by one; the pre element keeps their breaks and spacing.
    for (const std::string& line : comparisonLines(comparison, *oldAudio.archive, *newAudio.archive))
        page << htmlText(line) << "\n";
    page << "</pre>\n</header>\n<main>\n<h2>Changed entries</h2>\n";
    if (comparison.differing.empty())
        page << "<p>None: every entry is the same in both.</p>\n";

    // Each index that differs must have an entry in both reports, as at() throws for one that is
    // absent.
    for (int index : comparison.differing) {
        const EntryAudio& before = oldAudio.entries.at(index);
        const EntryAudio& after = newAudio.entries.at(index);
        // Both waveforms at one scale: the longer sound spans the width.
        const double longest = std::max(before.measures ? before.measures->seconds : 0.0,
                                        after.measures ? after.measures->seconds : 0.0);
        // Sounds of 2 s and 3 s get spans of 0.667 and 1.0. One that was not measured counts as 0
        // s in the longest, which leaves the other the full width, and the test for zero avoids
        // dividing by it.
        auto spanOf = [longest](const EntryAudio& entry) {
            return entry.measures && longest > 0 ? entry.measures->seconds / longest : 1.0;
        };
        // A flag on either side marks the whole section, so a fault that the change removed is
        // marked as well; the lists below show which side has it.
        const bool anyFlag = flagged(oldAudio.flags, index) || flagged(newAudio.flags, index);
        // The data attributes carry the new entry's figures alone; the old ones appear just in the
        // table.
        page << "<section class=\"entry" << (anyFlag ? " flagged" : "") << "\" id=\"" << anchorOf(index) << "\""
             << dataAttributes(after) << " aria-labelledby=\"" << anchorOf(index) << "-title\">\n<h3 id=\""
             << anchorOf(index) << "-title\">Entry " << entryNumber(index) << "</h3>\n<p class=\"change\">";
        // Written just when the wording differs. With the same format and a loudness missing on
        // either side, the paragraph stays empty.
        if (before.wav.formatText() != after.wav.formatText())
            page << "Format: " << htmlText(before.wav.formatText()) << " &rarr; " << htmlText(after.wav.formatText())
                 << ". ";
        const double was = before.measures ? before.measures->loudness.value_or(NAN) : NAN;
        const double is = after.measures ? after.measures->loudness.value_or(NAN) : NAN;
        // Two finite values also prove that both entries have measures, which the lines below
        // dereference.
        if (std::isfinite(was) && std::isfinite(is)) {
            // New minus old: from -20.0 to -17.5 gives "+2.5 LU". The plus is added by hand, while
            // a minus comes with the number.
            const double change = is - was;
            page << "Loudness: " << loudnessText(*before.measures) << " &rarr; " << loudnessText(*after.measures) << " ("
                 << (change >= 0 ? "+" : "") << fixedText(change, 1) << " LU).";
        }
        page << "</p>\n<div class=\"pair\">\n";
        // The name serves as the CSS class, as part of the player's label and as the folder of a
        // linked sound, so it must match the old/ and new/ prefixes the sounds are stored under.
        struct Side {
            const char* name;  // as class and folder name
            const char* label; // as heading
            const ArchiveAudio* audio;
        };
        // Both sides go through the same calls, so their tables line up row for row when both are
        // measured; the old one comes first and stands on the left.
        for (const auto& [side, label, audio] : {Side {"old", "Old", &oldAudio}, Side {"new", "New", &newAudio}}) {
            const EntryAudio& entry = audio->entries.at(index);
            const TWAVStream& stream = *audio->archive->Sounds(index);
            page << "<div class=\"side " << side << "\">\n<h4>" << label << "</h4>\n";
            writeFlags(page, audio->flags, index);
            writeSound(page, entry, stream, "entry " + entryNumber(index) + ", " + side, std::string(side) + "/" +
                       entryFileName(index), sounds, spanOf(entry));
            writeRows(page, "figures", figureRows(entry, stream));
            page << "</div>\n";
        }
        page << "</div>\n</section>\n";
    }
    page << "</main>\n";
    endPage(page);
}
