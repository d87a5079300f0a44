/*
 * Both pictures are built as SVG text in abstract units, and preserveAspectRatio "none" lets the
 * page stretch them to the box it gives them. A waveform turns each channel's envelope into one
 * closed path around its own middle line, while the loudness chart draws a bar for each finite
 * level and then the median. SVG's y grows downwards, so louder values are subtracted from a
 * middle or a base.
 */
#include "cli/Waveform.h"

#include "archive/EntryNumbers.h"
#include "cli/PageText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int ColumnWidth = 2;  // picture units a column takes
constexpr int ChannelHeight = 48;
constexpr int ChannelGap = 6;
constexpr int HalfSwing = 22; // full scale, up or down from a channel's middle

// With the middle at 24, a sample of 1 lands at 2 and one of -1 at 46, leaving 2 units free at
// each edge of the channel.
int levelAt(float sample, int middle) { return middle - static_cast<int>(std::lround(sample * HalfSwing)); }

// One channel's envelope as a closed path: along the highest samples, back along the lowest.
std::string envelopePath(const Envelope& envelope, int middle)
{
    // The high samples set the column count, and the low ones are read at the same indexes.
    const std::size_t columns = envelope.high.size();
    std::vector<int> top(columns), bottom(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        top[i] = levelAt(envelope.high[i], middle);
        // A column of silence is a line one unit thick, not nothing.
        bottom[i] = std::max(levelAt(envelope.low[i], middle), top[i] + 1);
    }
    std::string path = "M0 " + std::to_string(top[0]);
    // Steps are differences of levels already rounded, so rounding errors do not add up along the
    // path: tops of 10 and 14 give "l2 4".
    for (std::size_t i = 1; i < columns; ++i)
        path += "l" + std::to_string(ColumnWidth) + " " + std::to_string(top[i] - top[i - 1]);
    path += "v" + std::to_string(bottom[columns - 1] - top[columns - 1]);
    for (std::size_t i = columns - 1; i > 0; --i)
        path += "l-" + std::to_string(ColumnWidth) + " " + std::to_string(bottom[i - 1] - bottom[i]);
    return path + "z";
}

} // namespace

std::string waveformSvg(const SoundMeasures& sound, const std::string& label, double span)
{
    const std::size_t columns = sound.envelope.empty() ? 0 : sound.envelope.front().high.size();
    // Gaps lie only between channels: two take 2 * 54 - 6 = 102 units. No channels would give -6,
    // which the box below raises to 1.
    const int height = static_cast<int>(sound.envelope.size()) * (ChannelHeight + ChannelGap) - ChannelGap;
    // A smaller span widens the box, not the path: 100 columns at span 0.5 fill 200 of 400 units.
    // The lower clamp keeps a span of 0 from dividing by zero.
    const double width = double(columns * ColumnWidth) / std::clamp(span, 0.01, 1.0);
    char box[64];
    std::snprintf(box, sizeof box, "0 0 %.1f %d", width, std::max(height, 1));
    std::string svg = std::string("<svg class=\"waveform\" viewBox=\"") + box +
                      "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" + htmlText(label) + "\"><title>" +
                      htmlText(label) + "</title>";
    for (std::size_t channel = 0; channel < sound.envelope.size(); ++channel) {
        const int middle = static_cast<int>(channel) * (ChannelHeight + ChannelGap) + ChannelHeight / 2;
        svg += "<path d=\"" + envelopePath(sound.envelope[channel], middle) + "\"/>";
    }
    return svg + "</svg>";
}

std::string loudnessChartSvg(const std::vector<LoudnessBar>& bars, std::optional<double> median, double spread)
{
    // Bars rise from -70 dB to 0 dB, a unit of height to each decibel.
    constexpr double Floor = -70;
    constexpr int BarWidth = 5;
    const int width = static_cast<int>(bars.size()) * BarWidth;
    // Levels beyond the scale are held at its ends: -80 gives height 0, -20 gives 50, and +3 gives
    // 70.
    auto heightOf = [](double level) { return std::clamp(level - Floor, 0.0, -Floor); };
    // The title's id is fixed, so a page can hold only one such chart without repeating an id.
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(width) + " 70\" "
                      "preserveAspectRatio=\"none\" role=\"img\" aria-labelledby=\"chart-title\">";
    svg += "<title id=\"chart-title\">Loudness of each entry, from -70 to 0 dB" +
           (median ? ", with the median, " + decibelText(*median) + ", as a line" : std::string()) + "</title>";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // A skipped entry still keeps its place, because x comes from the index, so the bars after
        // it do not shift.
        if (!bars[i].loudness || !std::isfinite(*bars[i].loudness))
            continue;
        const double level = *bars[i].loudness;
        // The true level is compared, not the clamped height, and one exactly `spread` away is not
        // marked.
        const bool apart = median && std::fabs(level - *median) > spread;
        char rect[160];
        // The bar is one unit narrower than its slot, which leaves a gap: bar 3 covers 15 to 19.
        std::snprintf(rect, sizeof rect, "<rect x=\"%zu\" y=\"%.1f\" width=\"%d\" height=\"%.1f\"%s>",
                      i * BarWidth, -Floor - heightOf(level), BarWidth - 1, heightOf(level),
                      apart ? " class=\"apart\"" : "");
        svg += rect + std::string("<title>") + entryLabel(bars[i].index) + ": " + decibelText(level) + "</title></rect>";
    }
    // Drawn last, the line lies over the bars, and the shared height function puts it on their
    // scale.
    if (median) {
        char line[128];
        std::snprintf(line, sizeof line, "<line class=\"median\" x1=\"0\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\"/>", width,
                      -Floor - heightOf(*median), -Floor - heightOf(*median));
        svg += line;
    }
    return svg + "</svg>";
}
