#include "archive/EntryNumbers.h"
#include "platform/Files.h"
#include "platform/Words.h"
#include "judge/Figures.h"
#include "report/HtmlParts.h"
#include "report/LoudnessChart.h"
#include "report/PageSink.h"

#include <algorithm>
#include <tuple>

namespace {

// The first thing a reviewer reads: how many entries changed, how many of them carry flags, and
// whether the header changed.
Html verdict(const Review& review)
{
    const std::size_t changed = review.comparison.differing.size(), flagged = review.flaggedChanges();
    // With two changed entries, one of them flagged, and equal headers, the words are "2 entries
    // changed, 1 of them flagged; the header is the same." The header part is always added, since
    // a header can change while every entry stays the same.
    std::string words = changed == 0 ? "No entry changed" : counted(changed, "entry", "entries") + " changed";
    if (changed > 0)
        words += flagged == 0 ? ", none of them flagged" : ", " + std::to_string(flagged) + " of them flagged";
    words += review.comparison.header.empty() ? "; the header is the same." : "; the header changed too.";
    return element("p", {{"class", flagged ? "verdict flagged" : "verdict"}}, text(words)) + "\n";
}

std::string formatOf(const EntryReport& entry) { return entry.wav.riffWave ? entry.wav.formatText() : "not a WAV file"; }

std::string durationOf(const EntryReport& entry)
{
    return entry.measures ? secondsText(entry.measures->seconds) : "none";
}

// The change in LU ("+2.4 LU"); "now silent" for a replacement that is silent, which has no
// loudness to change to; "not measured" where either side has none for another reason.
std::string loudnessChangeText(const Review& review, int index)
{
    // The condition asks whether there is a change to tell, not whether it is zero: a change of
    // exactly 0 still reads "0.0 LU".
    if (const std::optional<double> change = review.loudnessChange(index))
        return luChangeText(*change);
    const EntryReport& after = review.after.entry(index);
    // Only the new side is asked about silence, as the column describes what the replacement has
    // become.
    return after.measures && after.measures->silent ? "now silent" : "not measured";
}

// "+9.5 LU; 1.470 s of leading silence trimmed": what a repair did, as the samples show it.
std::string repairText(const SoundRepair& repair)
{
    // Less than half a millisecond, a tenth of a per mille or a twentieth of a LU is no repair.
    std::vector<std::string> parts = repairWords(repair.leadingTrimmed > 0.0005 ? repair.leadingTrimmed : 0,
                                                 repair.trailingTrimmed > 0.0005 ? repair.trailingTrimmed : 0,
                                                 std::fabs(repair.dcRemoved) >= 0.0005 ? repair.dcRemoved : 0);
    if (std::fabs(repair.gain) >= 0.05)
        parts.insert(parts.begin(), luChangeText(repair.gain));
    return parts.empty() ? "the same sound, its samples rounded anew" : joined(parts, "; ");
}

// "another sound: loudness -30.1 → -18.0 LUFS, DC offset 2.1% → 0.0%": a replacement by another
// sound, with each figure that tells the two apart.
std::string anotherSoundText(const EntryReport& was, const EntryReport& is)
{
    if (!was.measures || !is.measures || !was.measures->hasFigures() || !is.measures->hasFigures())
        return "another sound";
    const SoundMeasures &a = *was.measures, &b = *is.measures;
    std::vector<std::string> figures;
    if (was.loudness() != is.loudness())
        figures.push_back("loudness " + lufsText(a.loudness) + " → " + lufsText(b.loudness));
    if (std::fabs(a.seconds - b.seconds) >= 0.0005)
        figures.push_back("duration " + secondsText(a.seconds) + " → " + secondsText(b.seconds));
    if (std::max(std::fabs(a.dcOffset), std::fabs(b.dcOffset)) >= 0.001)
        figures.push_back("DC offset " + fixedText(a.dcOffset * 100, 1) + "% → " + fixedText(b.dcOffset * 100, 1) + "%");
    for (const auto& [name, then, now] : {std::tuple {"leading silence", a.leadingSilence, b.leadingSilence},
                                          std::tuple {"trailing silence", a.trailingSilence, b.trailingSilence}})
        if (std::max(then, now) >= 0.005 && std::fabs(then - now) >= 0.0005)
            figures.push_back(std::string(name) + " " + secondsText(then) + " → " + secondsText(now));
    return figures.empty() ? "another sound" : "another sound: " + joined(figures, ", ");
}

// From `was` to `is`: "repaired: ..." or "another sound: ...".
std::string stepText(const EntryReport& was, const EntryReport& is, const std::optional<SoundRepair>& repair)
{
    return repair ? "repaired: " + repairText(*repair) : anotherSoundText(was, is);
}

// What changed in the sound: the old one repaired, or another sound; where fix changed it, what
// the change was before fix and what fix did.
std::string changeText(const Review& review, std::size_t position)
{
    const int index = review.comparison.differing[position];
    const EntryReport &before = review.before.entry(index), &after = review.after.entry(index);
    const EntryChange& change = review.changes[position];
    if (!change.beforeFix)
        return stepText(before, after, change.repair);
    const std::string fixed = "fix: " + (change.fix ? repairText(*change.fix) : "another sound");
    const EntryReport& unfixed = *change.beforeFix;
    if (std::equal(unfixed.bytes, unfixed.bytes + unfixed.size, before.bytes, before.bytes + before.size))
        return fixed;
    return stepText(before, unfixed, change.beforeFixRepair) + "; then " + fixed;
}

std::string flagNames(const EntryReport& entry)
{
    std::vector<std::string> names;
    for (const AudioFlag& flag : entry.flags)
        names.push_back(flagName(flag.kind));
    // Uses the short names of the flag kinds, to keep the table narrow; the full texts stand in
    // the flags list and in the sections.
    return names.empty() ? "none" : joined(names, ", ");
}

// The changed entries in the order a reviewer takes them: the flagged ones first.
std::vector<int> flaggedFirst(const Review& review)
{
    std::vector<int> order = review.comparison.differing;
    std::stable_partition(order.begin(), order.end(), [&](int index) { return !review.after.entry(index).flags.empty(); });
    return order;
}

Html changesTable(const Review& review)
{
    Html rows;
    for (int index : flaggedFirst(review)) {
        const EntryReport &before = review.before.entry(index), &after = review.after.entry(index);
        auto change = [](const std::string& was, const std::string& is) { return text(was == is ? is : was + " → " + is); };
        const bool flagged = !after.flags.empty();
        // A flagged row stands out by a sign and a colour, and says so in words to a screen reader.
        const Html sign = flagged ? element("span", {{"class", "sign"}, {"aria-hidden", "true"}}, "\u2691 ") +
                                        element("span", {{"class", "unseen"}}, "Flagged: ")
                                  : Html();
        // Each cell names its column too: on a narrow screen a row is a block of its own.
        rows += element("tr", {{"class", flagged ? "flagged" : "clear"}},
                        element("th", {{"scope", "row"}}, sign + entryLink(index)) +
                            element("td", {{"data-label", "Loudness change"}}, text(loudnessChangeText(review, index))) +
                            element("td", {{"data-label", "Flags now"}}, text(flagNames(after))) +
                            element("td", {{"data-label", "Format"}}, change(formatOf(before), formatOf(after))) +
                            element("td", {{"data-label", "Duration"}}, change(durationOf(before), durationOf(after)))) +
                "\n";
    }
    // What a reviewer needs first comes first; on a narrow screen each row is a block of its
    // cells, which are all in view.
    return element("div", {{"class", "scroll"}},
                   element("table", {{"class", "changes"}},
                           "<thead><tr><th scope=\"col\">Entry</th><th scope=\"col\">Loudness change</th>"
                           "<th scope=\"col\">Flags now</th><th scope=\"col\">Format</th>"
                           "<th scope=\"col\">Duration</th></tr></thead>" +
                               element("tbody", {}, "\n" + rows))) +
           "\n";
}

Html loudnessFigure(const Review& review)
{
    const std::vector<int>& changed = review.comparison.differing;
    std::vector<LoudnessBar> bars;
    for (int index = 0; index < static_cast<int>(review.loudness.size()); ++index) {
        const bool isChanged = std::binary_search(changed.begin(), changed.end(), index);
        bars.push_back({index, review.loudness[std::size_t(index)], isChanged,
                        isChanged ? review.before.entry(index).loudness() : std::nullopt});
    }
    const std::string caption =
        "The new archive's loudness, one bar for each entry, -70 to 0 LUFS; the changed entries' bars are in another "
        "colour, with their old loudness as a line across, and each bar leads to its entry." +
        (review.after.median ? " The dashed line is the median, " + lufsText(review.after.median) +
                                   "; a bar more than " + fixedText(review.after.rules.spread, 1) +
                                   " LU from it is marked with a sign above it."
                             : std::string());
    return element("figure", {}, element("div", {{"class", "scroll"}},
                                         loudnessChart(bars, review.after.median, review.after.rules.spread)) +
                                     element("figcaption", {}, text(caption))) +
           "\n";
}

// The spectrogram as inline SVG at the time scale of the waveforms above it: the picture takes
// `span` of the width, and the frequencies of 1, 2, 5, 10 and 20 kHz that fall in it are marked.
Html spectrogramFigure(const std::optional<Spectrogram>& spectrogram, const std::string& label, double span)
{
    if (!spectrogram)
        return {};
    const Spectrogram& spectrum = *spectrogram;
    const std::vector<std::uint8_t> png = spectrogramPng(spectrum);
    if (png.empty())
        return {};
    PageInMemory payload;
    payload.writeBase64(png.data(), png.size());
    // Picture units: the labels left of the plot, the plot as wide as the spectrogram's columns
    // and a third of that high; marks closer than a label's height are left out.
    constexpr int Axis = 40, Height = 80, LabelHeight = 10;
    const double width = spectrum.columns * std::clamp(span, 0.01, 1.0), top = spectrum.sampleRate / 2000.0;
    Html ticks;
    double lastMark = Height + LabelHeight;
    for (double kilohertz : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        const double mark = Height * (1 - kilohertz / top);
        if (kilohertz >= top || lastMark - mark < LabelHeight)
            continue;
        lastMark = mark;
        const std::string y = fixedText(mark, 1);
        ticks += element("line", {{"class", "tick"}, {"x1", std::to_string(Axis - 4)}, {"x2", fixedText(Axis + width, 1)},
                                  {"y1", y}, {"y2", y}}) +
                 element("text", {{"class", "label"}, {"x", std::to_string(Axis - 6)}, {"y", y}},
                         text(fixedText(kilohertz, 0) + " kHz"));
    }
    const std::string title = "Spectrogram of " + label + ": 0 Hz at the bottom to " + fixedText(top, 1) +
                              " kHz at the top, brighter louder";
    const Html picture =
        element("svg",
                {{"class", "spectrogram"},
                 {"viewBox", "0 0 " + std::to_string(Axis + spectrum.columns) + " " + std::to_string(Height)},
                 {"role", "img"},
                 {"aria-label", title}},
                element("title", {}, text(title)) +
                    element("image", {{"href", "data:image/png;base64," + payload.page()}, {"x", std::to_string(Axis)},
                                      {"y", "0"}, {"width", fixedText(width, 1)}, {"height", std::to_string(Height)},
                                      {"preserveAspectRatio", "none"}}) +
                    ticks);
    return element("figure", {}, picture + element("figcaption", {}, text("Spectrogram, 0 to " + fixedText(top, 1) + " kHz"))) +
           "\n";
}

// One changed entry: the old and the new side by side, their waveforms at one scale.
void writeChange(PageSink& page, const Review& review, std::size_t position, const SoundsPlacement& sounds)
{
    const int index = review.comparison.differing[position];
    const EntryReport &before = review.before.entry(index), &after = review.after.entry(index);
    const double longest = std::max(before.measures ? before.measures->seconds : 0.0, after.measures ? after.measures->seconds : 0.0);
    page << sectionStart(after, !before.flags.empty() || !after.flags.empty(), "Entry " + entryNumber(index))
         << element("p", {{"class", "change"}}, text("What changed: " + changeText(review, position) + ".")) << "\n"
         << "<div class=\"pair\">\n";
    // Each side's parts in one row with the other's (a subgrid): a flag list on one side does not
    // push its waveform below the other's. Every part is there, empty where a side has none.
    for (const auto& [side, entry, spectrogram] : {std::tuple {"old", &before, &review.oldSpectrograms[position]},
                                                   std::tuple {"new", &after, &review.newSpectrograms[position]}}) {
        const std::string label = "entry " + entryNumber(index) + ", " + side;
        const double span = entry->measures && longest > 0 ? entry->measures->seconds / longest : 1.0;
        page << startTag("div", {{"class", std::string("side ") + side}}) << "\n"
             << element("h4", {}, text(std::string(side) == "old" ? "Old" : "New")) << "\n"
             << element("div", {{"class", "side-flags"}}, entryFlags(*entry));
        writeSound(page, *entry, label, std::string(side) + "/" + entryFileName(index), sounds, span);
        page << element("div", {{"class", "side-spectrum"}}, spectrogramFigure(*spectrogram, label, span))
             << figuresTable(*entry) << "</div>\n";
    }
    page << "</div>\n</section>\n";
}

} // namespace

void renderReviewPage(const Review& review, const SoundsPlacement& sounds, PageSink& page)
{
    const std::string from = nameOf(review.before.facts.path), to = nameOf(review.after.facts.path);
    // On a narrow screen the flags follow the verdict, before the table and the chart.
    page << pageStart(from + " to " + to + ": review") << "<header class=\"review\">\n<div class=\"lead\">\n"
         << element("p", {{"class", "kind"}}, "Review of a change")
         << element("h1", {}, text(from) + " → " + text(to)) << "\n" << verdict(review) << "</div>\n";
    if (!review.comparison.differing.empty())
        page << "<div class=\"changes-part\">\n<h2>Changed entries</h2>\n" << changesTable(review) << "</div>\n";
    page << "<div class=\"loudness-part\">\n<h2>Loudness</h2>\n" << loudnessFigure(review)
         << "</div>\n<div class=\"flags-part\">\n<h2>Flags of the changed entries</h2>\n" << flagsList(review.changedFlags())
         << "</div>\n<div class=\"archives-part\">\n<h2>Archives</h2>\n<h3>Old</h3>\n" << rowsTable("about", factRows(review.before.facts))
         << "<h3>New</h3>\n" << rowsTable("about", factRows(review.after.facts)) << "</div>\n</header>\n<main>\n<h2>Entries</h2>\n";
    if (review.comparison.differing.empty())
        page << element("p", {}, "None: every entry is the same in both.") << "\n";
    for (std::size_t position = 0; position < review.comparison.differing.size(); ++position)
        writeChange(page, review, position, sounds);
    Html lines;
    for (const std::string& line :
         comparisonLines(review.comparison, review.before.source->archive, review.after.source->archive))
        lines += text(line) + "\n";
    page << "</main>\n<footer>\n<details>\n<summary>What diff says</summary>\n"
         << element("pre", {{"class", "summary"}}, lines) << "\n</details>\n</footer>\n" << pageEnd();
}
