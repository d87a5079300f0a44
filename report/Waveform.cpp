/*
 * Turns a sound's measured envelope into an SVG picture with one band per channel. waveformPicture
 * picks a gain from the peak through peakOf and drawingGain, then has columnsPath turn each
 * channel's lows and highs into strokes, once for the envelope and once for the clipped columns.
 * levelAt maps samples to heights in the picture.
 */
#include "report/Waveform.h"

#include "judge/Figures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int ColumnWidth = 2; // picture units a column takes
constexpr int ChannelHeight = 48;
constexpr int ChannelGap = 6;
constexpr int HalfSwing = 22; // full scale, up or down from a channel's middle
// Quieter sounds are drawn louder, up to this gain.
constexpr int QuietLevel = -20;
constexpr int MostGain = 80;

int levelAt(double sample, int middle)
{
    // Heights grow downwards in SVG, so the sample is subtracted: with middle 24, 1.0 lands at 2
    // and -1.0 at 46. The clamp keeps amplified samples inside the swing.
    return middle - static_cast<int>(std::lround(std::clamp(sample, -1.0, 1.0) * HalfSwing));
}

// One channel's envelope: a stroke down each column it reaches, from its highest sample to its
// lowest; and the edges of the clipped columns.
std::string columnsPath(const Envelope& envelope, int middle, double gain, bool clippedOnly)
{
    std::string path;
    for (std::size_t i = 0; i < envelope.high.size(); ++i) {
        // Low above high is no range of samples, so such a column leaves a gap.
        if (envelope.low[i] > envelope.high[i] || (clippedOnly && !envelope.clipped[i]))
            continue;
        const int x = static_cast<int>(i) * ColumnWidth + ColumnWidth / 2;
        if (clippedOnly) {
            const int top = middle - HalfSwing;
            const int bottom = middle + HalfSwing;
            // Two ticks of four units cross the full-scale levels: for middle 24 they run from -1
            // to 3 and from 45 to 49.
            path += "M" + std::to_string(x) + " " + std::to_string(top - 3) + "v4M" + std::to_string(x) + " " +
                    std::to_string(bottom - 1) + "v4";
            continue;
        }
        const int top = levelAt(envelope.high[i] * gain, middle);
        // A column of one level is a stroke one unit long, not nothing.
        const int bottom = std::max(levelAt(envelope.low[i] * gain, middle), top + 1);
        path += "M" + std::to_string(x) + " " + std::to_string(top) + "V" + std::to_string(bottom);
    }
    return path;
}

// The measured peak is in dB. A peak that is not finite becomes 0, for which drawingGain gives no
// gain.
double peakOf(const SoundMeasures& sound) { return std::isfinite(sound.samplePeak) ? std::pow(10.0, sound.samplePeak / 20) : 0.0; }

} // namespace

int drawingGain(double peak)
{
    if (peak <= 0 || 20 * std::log10(peak) >= QuietLevel)
        return 0;
    const double missing = QuietLevel - 20 * std::log10(peak);
    // A peak at -43 dB misses 23 dB, which rounds up to a gain of 30 and draws it at -13 dB.
    return std::min(MostGain, static_cast<int>(std::ceil(missing / 10)) * 10);
}

WaveformPicture waveformPicture(const SoundMeasures& sound, const std::string& label, double span)
{
    const std::size_t columns = sound.envelope.empty() ? 0 : sound.envelope.front().high.size();
    // One channel gives 48 and two give 102. No channels give -6, which the viewBox raises to 1.
    const int height = static_cast<int>(sound.envelope.size()) * (ChannelHeight + ChannelGap) - ChannelGap;
    // A shorter span widens the picture, not the strokes: 240 columns take 480 units, and a span
    // of 0.5 makes the width 960. The lower bound keeps the divisor above zero.
    const double width = double(columns * ColumnWidth) / std::clamp(span, 0.01, 1.0);
    const int gain = sound.silent ? 0 : drawingGain(peakOf(sound));
    const double factor = std::pow(10.0, gain / 20.0);
    WaveformPicture picture;
    picture.drawnAs = sound.silent ? "silent" : gain ? "drawn " + std::to_string(gain) + " dB louder" : "";
    const std::string title = label + (picture.drawnAs.empty() ? "" : ", " + picture.drawnAs);
    Html channels;
    for (std::size_t channel = 0; channel < sound.envelope.size(); ++channel) {
        const int middle = static_cast<int>(channel) * (ChannelHeight + ChannelGap) + ChannelHeight / 2;
        const Envelope& envelope = sound.envelope[channel];
        channels += element("line", {{"class", "zero"}, {"x1", "0"}, {"x2", fixedText(width, 1)},
                                     {"y1", std::to_string(middle)}, {"y2", std::to_string(middle)}});
        channels += element("path", {{"class", "envelope"}, {"d", columnsPath(envelope, middle, factor, false)}});
        if (const std::string clipped = columnsPath(envelope, middle, factor, true); !clipped.empty())
            channels += element("path", {{"class", "clipped"}, {"d", clipped}});
    }
    picture.svg = element("svg",
                          {{"class", "waveform"},
                           {"viewBox", "0 0 " + fixedText(width, 1) + " " + std::to_string(std::max(height, 1))},
                           {"preserveAspectRatio", "none"},
                           {"role", "img"},
                           {"aria-label", title}},
                          element("title", {}, text(title)) + channels);
    return picture;
}
