#include "report/Spectrogram.h"

#include "convert/SoundMeasures.h"
#include "convert/SoundReader.h"

#include <kiss_fftr.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>

namespace {

constexpr int WindowLength = 2 * SpectrogramRows; // samples in each FFT
constexpr double Floor = -100;                    // dB below full scale that maps to black
constexpr std::int64_t BlockFrames = 4096;

using Transform = std::unique_ptr<kiss_fftr_state, void (*)(void*)>;

// The sound's samples, mixed to one channel, handed out in windows as the columns ask for them.
class MonoSamples {
public:
    explicit MonoSamples(SoundReader& reader) : reader(reader), block(static_cast<std::size_t>(BlockFrames * reader.channels())) {}
    // The `WindowLength` samples from frame `start`, zeros past the end; false when the sound
    // holds a sample that is no sound.
    bool window(std::int64_t start, std::vector<float>& out)
    {
        while (first + std::int64_t(buffered.size()) < start + WindowLength && !ended)
            if (!readBlock())
                return false;
        while (first < start && !buffered.empty()) {
            buffered.pop_front();
            ++first;
        }
        for (int i = 0; i < WindowLength; ++i) {
            const std::int64_t at = start + i - first;
            out[static_cast<std::size_t>(i)] = at >= 0 && at < std::int64_t(buffered.size()) ? buffered[std::size_t(at)] : 0.0f;
        }
        return true;
    }

private:
    bool readBlock()
    {
        const std::int64_t got = reader.read(block.data(), BlockFrames);
        ended = got == 0;
        const auto channels = static_cast<std::size_t>(reader.channels());
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(got); ++frame) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                const float sample = block[frame * channels + c];
                if (!std::isfinite(sample) || std::fabs(sample) > StrangeLevel)
                    return false;
                sum += sample;
            }
            buffered.push_back(sum / float(channels));
        }
        return true;
    }

    SoundReader& reader;
    std::vector<float> block;
    std::deque<float> buffered;
    std::int64_t first = 0; // the frame of buffered.front()
    bool ended = false;
};

// One column: the level of each band, from the top, 0 to 255.
void fillColumn(kiss_fftr_state* transform, std::vector<float>& window, Spectrogram& out, int column)
{
    static const std::vector<float> hann = [] {
        std::vector<float> weights(WindowLength);
        for (int i = 0; i < WindowLength; ++i)
            weights[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / WindowLength));
        return weights;
    }();
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] *= hann[i];
    std::array<kiss_fft_cpx, WindowLength / 2 + 1> bins {};
    kiss_fftr(transform, window.data(), bins.data());
    for (int row = 0; row < out.rows; ++row) {
        const kiss_fft_cpx& bin = bins[std::size_t(out.rows - 1 - row)];
        // A sine at full scale gives a bin of a quarter of the window's length under Hann.
        const double level = std::hypot(bin.r, bin.i) * 4.0 / WindowLength;
        const double decibels = level > 0 ? 20 * std::log10(level) : Floor;
        const double share = std::clamp((decibels - Floor) / -Floor, 0.0, 1.0);
        out.levels[std::size_t(row) * std::size_t(out.columns) + std::size_t(column)] =
            static_cast<std::uint8_t>(std::lround(share * 255));
    }
}

// From black through violet and orange to pale yellow: quieter darker, on any page colour.
std::array<png_color, 256> palette()
{
    constexpr std::array<std::array<double, 3>, 5> stops = {{{0, 0, 4}, {87, 16, 110}, {188, 55, 84}, {249, 142, 9}, {252, 255, 164}}};
    std::array<png_color, 256> colours {};
    for (int i = 0; i < 256; ++i) {
        const double at = i / 255.0 * (stops.size() - 1);
        const auto low = std::min<std::size_t>(static_cast<std::size_t>(at), stops.size() - 2);
        const double t = at - double(low);
        auto mix = [&](int c) { return static_cast<png_byte>(std::lround(stops[low][c] * (1 - t) + stops[low + 1][c] * t)); };
        colours[std::size_t(i)] = {mix(0), mix(1), mix(2)};
    }
    return colours;
}

} // namespace

double Spectrogram::frequencyOf(int row) const { return double(rows - 1 - row) * sampleRate / WindowLength; }

std::optional<Spectrogram> spectrogramOf(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    Transform transform(kiss_fftr_alloc(WindowLength, 0, nullptr, nullptr), KISS_FFT_FREE);
    if (!reader.opened() || !transform)
        return std::nullopt;
    Spectrogram out {SpectrogramColumns, SpectrogramRows, reader.sampleRate(), {}};
    out.levels.assign(std::size_t(out.columns) * std::size_t(out.rows), 0);
    MonoSamples samples(reader);
    std::vector<float> window(WindowLength);
    const std::int64_t frames = std::max<std::int64_t>(reader.frames(), 1);
    for (int column = 0; column < out.columns; ++column) {
        // Each window centred on its moment of the sound, and inside it where the sound is longer
        // than a window: one that began before it or ran past its end would show an edge.
        const std::int64_t centre = (2 * column + 1) * frames / (2 * out.columns);
        const std::int64_t start = std::clamp<std::int64_t>(centre - WindowLength / 2, 0, std::max<std::int64_t>(0, frames - WindowLength));
        if (!samples.window(start, window))
            return std::nullopt;
        fillColumn(transform.get(), window, out, column);
    }
    return out;
}

std::vector<std::uint8_t> spectrogramPng(const Spectrogram& spectrogram)
{
    png_image picture {};
    picture.version = PNG_IMAGE_VERSION;
    picture.width = static_cast<png_uint_32>(spectrogram.columns);
    picture.height = static_cast<png_uint_32>(spectrogram.rows);
    picture.format = PNG_FORMAT_RGB_COLORMAP;
    picture.colormap_entries = 256;
    const std::array<png_color, 256> colours = palette();
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&picture, nullptr, &size, 0, spectrogram.levels.data(), 0, colours.data()))
        return {};
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&picture, png.data(), &size, 0, spectrogram.levels.data(), 0, colours.data()))
        return {};
    png.resize(size);
    return png;
}
