/*
 * Turns a list of entry loudnesses into one inline SVG element. loudnessChart draws the axis
 * first, then gives each bar a slot by its place in the list and draws the median line last, over
 * the bars. Everything vertical goes through yOf, so ticks, bars, signs and old-loudness marks
 * share one scale.
 */
#include "report/LoudnessChart.h"

#include "archive/EntryNumbers.h"
#include "judge/Figures.h"

#include <algorithm>
#include <cmath>

namespace {

// The axis runs from -70 LUFS to 0 LUFS, two picture units to each LU.
constexpr double Floor = -70;
constexpr double UnitsPerLU = 2;
constexpr int BarWidth = 6;
constexpr int Left = 44;   // room for the axis's labels
constexpr int Top = 14;    // room for the signs above bars
constexpr int Bottom = 34; // room for the entry numbers
// 70 LU at two units each make the plot 140 units high.
constexpr int Plot = static_cast<int>(-Floor * UnitsPerLU);

// SVG counts y downwards, so louder is smaller: -23 LUFS gives 14 + 140 - 47 * 2 = 60. Levels
// outside the axis are held at its ends, 154 for -70 and below, 14 for 0 and above.
double yOf(double loudness) { return Top + Plot - std::clamp(loudness - Floor, 0.0, -Floor) * UnitsPerLU; }

std::string at(double value) { return fixedText(value, 1); }

// The LUFS axis: a tick and a label every 10 LU, and the axis's name.
Html axis(int width)
{
    Html marks;
    for (int level = static_cast<int>(Floor); level <= 0; level += 10) {
        const std::string y = at(yOf(level));
        marks += element("line", {{"class", "tick"}, {"x1", std::to_string(Left - 4)}, {"x2", std::to_string(width)},
                                  {"y1", y}, {"y2", y}});
        // A text's y is its baseline, so 3.5 units more centre the label on its tick.
        marks += element("text", {{"class", "label"}, {"x", std::to_string(Left - 7)}, {"y", at(yOf(level) + 3.5)},
                                  {"text-anchor", "end"}},
                         text(std::to_string(level)));
    }
    return marks + element("text", {{"class", "label"}, {"x", "2"}, {"y", "10"}}, "LUFS");
}

// One bar: a link to the entry, named with its loudness; a sign above it when it lies far from
// the median; for a changed entry its old loudness as a mark across it.
Html bar(const LoudnessBar& entry, int x, bool apart)
{
    // The caller must have checked that there is a loudness and that it is finite.
    const double level = *entry.loudness;
    std::string name = "Entry " + entryNumber(entry.index) + ": " + lufsText(level);
    if (entry.changed)
        name += entry.before ? ", was " + lufsText(*entry.before) : ", changed";
    if (apart)
        name += ", far from the median";
    const std::string classes = std::string(apart ? "apart" : "") + (entry.changed ? " changed" : "");
    // One unit less than the slot leaves a gap between neighbours. At -70 LUFS or below the height
    // is 0 and only the link's name tells of the bar.
    Html shapes = element("rect", {{"class", classes}, {"x", std::to_string(x)}, {"y", at(yOf(level))},
                                   {"width", std::to_string(BarWidth - 1)}, {"height", at(Top + Plot - yOf(level))}});
    // A triangle pointing down, from 8 to 3 units above the bar; over a bar at 0 LUFS it starts at
    // y 6, still inside the top margin.
    if (apart)
        shapes += element("path", {{"class", "sign"},
                                   {"d", "M" + std::to_string(x) + " " + at(yOf(level) - 8) + "h5l-2.5 5z"}});
    if (entry.changed && entry.before)
        shapes += element("line", {{"class", "was"}, {"x1", std::to_string(x - 1)}, {"x2", std::to_string(x + BarWidth)},
                                   {"y1", at(yOf(*entry.before))}, {"y2", at(yOf(*entry.before))}});
    return element("a", {{"href", "#entry-" + entryNumber(entry.index)}, {"aria-label", name}},
                   element("title", {}, text(name)) + shapes);
}

} // namespace

Html loudnessChart(const std::vector<LoudnessBar>& bars, std::optional<double> median, double spread)
{
    const int width = Left + static_cast<int>(bars.size()) * BarWidth + 4;
    const int height = Top + Plot + Bottom;
    Html inside = axis(width);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int x = Left + static_cast<int>(i) * BarWidth;
        // Labels go by the entry's index but stand at its slot, and are drawn even where the entry
        // gets no bar.
        if (bars[i].index % 12 == 0)
            inside += element("text", {{"class", "label"}, {"x", std::to_string(x)}, {"y", std::to_string(Top + Plot + 14)}},
                              text(entryNumber(bars[i].index)));
        // An entry without a finite loudness leaves its slot empty, so later bars keep their
        // places. Without a median no bar counts as apart, nor does one exactly `spread` away.
        if (bars[i].loudness && std::isfinite(*bars[i].loudness))
            inside += bar(bars[i], x, median && std::fabs(*bars[i].loudness - *median) > spread);
    }
    if (median)
        inside += element("line", {{"class", "median"}, {"x1", std::to_string(Left)}, {"x2", std::to_string(width)},
                                   {"y1", at(yOf(*median))}, {"y2", at(yOf(*median))}});
    inside += element("text", {{"class", "label"}, {"x", std::to_string(Left)}, {"y", std::to_string(height - 4)}},
                      "Entry");
    const std::string title = "Loudness of each entry, -70 to 0 LUFS" +
                              (median ? "; the dashed line is the median, " + lufsText(*median) : std::string());
    return element("svg", {{"class", "chart"}, {"viewBox", "0 0 " + std::to_string(width) + " " + std::to_string(height)},
                           {"aria-labelledby", "chart-title"}},
                   element("title", {{"id", "chart-title"}}, text(title)) + inside);
}
