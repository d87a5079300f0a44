/*
 * Writes the report page of one archive to a sink, from top to bottom. Small helpers build the
 * parts of the header as markup: the verdict, the table of formats and the loudness chart. The
 * entries then follow one at a time, each streamed as its own section, so the page with its sounds
 * is never assembled in one string. Everything is written in page order, because tags opened in
 * one step are closed in a later one.
 */
#include "archive/EntryNumbers.h"
#include "platform/Files.h"
#include "platform/Words.h"
#include "judge/Figures.h"
#include "report/HtmlParts.h"
#include "report/LoudnessChart.h"

#include <algorithm>

namespace {

Html formatsTable(const ArchiveReport& archive)
{
    Html rows;
    for (const auto& [format, count] : archive.formats())
        rows += element("tr", {}, element("td", {}, text(std::to_string(count))) + element("td", {}, text(format))) + "\n";
    return element("table", {{"class", "formats"}},
                   "<thead><tr><th scope=\"col\">Entries</th><th scope=\"col\">Format</th></tr></thead>" +
                       element("tbody", {}, "\n" + rows)) +
           "\n";
}

Html loudnessFigure(const ArchiveReport& archive)
{
    std::vector<LoudnessBar> bars;
    // No entry is skipped, even one without a loudness, since the caption promises a bar for each.
    for (const EntryReport& entry : archive.entries)
        bars.push_back({entry.index, entry.loudness()});
    const std::string caption =
        "One bar for each entry, -70 to 0 LUFS; each bar leads to its entry." +
        (archive.median ? " The dashed line is the archive's median, " + lufsText(archive.median) +
                              "; a bar more than " + fixedText(archive.rules.spread, 1) +
                              " LU from it is marked with a sign above it."
                        : std::string(" No entry has a loudness: there is no median."));
    // The chart gets the same median and spread that the caption states; change them together or
    // the words no longer describe the picture.
    return element("figure", {}, element("div", {{"class", "scroll"}}, loudnessChart(bars, archive.median, archive.rules.spread)) +
                                     element("figcaption", {}, text(caption))) +
           "\n";
}

// The first thing a reader learns: how many entries, and how many of them carry flags.
Html verdict(const ArchiveReport& archive)
{
    // count_if returns a signed number; the cast makes it a std::size_t like the other counts.
    const auto flagged = static_cast<std::size_t>(std::count_if(archive.entries.begin(), archive.entries.end(),
                                                                [](const EntryReport& entry) { return !entry.flags.empty(); }));
    const std::string words = counted(archive.entries.size(), "entry", "entries") + ", " +
                              (flagged == 0 ? std::string("none of them flagged") : std::to_string(flagged) + " of them flagged") + ".";
    return element("p", {{"class", flagged ? "verdict flagged" : "verdict"}}, text(words)) + "\n";
}

} // namespace

void renderArchivePage(const ArchiveReport& archive, const SoundsPlacement& sounds, PageSink& page)
{
    const std::string name = nameOf(archive.facts.path);
    page << pageStart(name + ": sound archive report") << "<header>\n"
         << element("p", {{"class", "kind"}}, "Sound archive report") << element("h1", {}, text(name)) << "\n"
         << verdict(archive);
    // The shared facts come back as rows, not as a finished table, so that the median can join
    // them as the last row.
    std::vector<std::pair<Html, Html>> about = factRows(archive.facts);
    about.push_back({"Median loudness", text(archive.median ? lufsText(archive.median) : "none: no entry has a loudness")});
    page << rowsTable("about", about) << "<h2>Formats</h2>\n" << formatsTable(archive) << "<h2>Loudness</h2>\n"
         << loudnessFigure(archive) << "<h2>Flags</h2>\n" << flagsList(archive.flags()) << "</header>\n<main>\n<h2>Entries</h2>\n";
    for (const EntryReport& entry : archive.entries) {
        // sectionStart leaves the section open; the closing tag follows the figures below.
        page << sectionStart(entry, !entry.flags.empty(), "Entry " + entryNumber(entry.index)) << entryFlags(entry);
        // The file name matters only when sounds are linked; an embedded sound ignores it.
        writeSound(page, entry, "entry " + entryNumber(entry.index), entryFileName(entry.index), sounds, 1.0);
        page << figuresTable(entry) << "</section>\n";
    }
    page << "</main>\n" << pageEnd();
}
