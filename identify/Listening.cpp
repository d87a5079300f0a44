/*
 * Brings sound to one channel at the listening rate, ready for featuresOf. listenTo decodes a WAV
 * image through monoOf, then resamples it with soxr, folding the playing speed into the source
 * rate so that one pass does both. listenToFile has a file converted to WAV first and then takes
 * the same path.
 */
#include "identify/Listening.h"

#include "convert/Convert.h"
#include "convert/SoundMeasures.h"
#include "convert/SoundReader.h"
#include "platform/Exception.h"

#include <soxr.h>

#include <cmath>

namespace {

// The image's samples, each frame the mean of its channels; its rate.
std::optional<std::pair<std::vector<float>, int>> monoOf(const std::uint8_t* image, std::size_t size)
{
    SoundReader reader(image, size);
    if (!reader.opened() || reader.channels() < 1 || reader.sampleRate() < 1)
        return std::nullopt;
    const auto channels = static_cast<std::size_t>(reader.channels());
    std::vector<float> block(4096 * channels), mono;
    while (const std::int64_t read = reader.read(block.data(), 4096)) {
        for (std::int64_t frame = 0; frame < read; ++frame) {
            float sum = 0;
            for (std::size_t channel = 0; channel < channels; ++channel) {
                const float sample = block[std::size_t(frame) * channels + channel];
                // A sample isSound turns down counts as silence, yet the sum is still divided by
                // the full channel count.
                sum += isSound(sample) ? sample : 0.0f;
            }
            mono.push_back(sum / float(channels));
        }
    }
    return std::pair {std::move(mono), reader.sampleRate()};
}

} // namespace

std::optional<std::vector<float>> listenTo(const std::uint8_t* image, std::size_t size, double speed)
{
    std::optional<std::pair<std::vector<float>, int>> decoded = monoOf(image, size);
    if (!decoded || decoded->first.empty())
        return std::nullopt;
    const std::vector<float>& samples = decoded->first;
    // Played `speed` times as fast, its samples go by at that many times its rate.
    const double from = decoded->second * speed;
    // Already at the listening rate: the decoded samples are handed over as they are. `samples`
    // refers to them and must not be used after the move.
    if (std::fabs(from - ListeningRate) < 1e-9)
        return std::move(decoded->first);
    // Room for the expected length and 16 samples more; the resize below trims it to what soxr
    // made.
    std::vector<float> heard(std::size_t(double(samples.size()) * ListeningRate / from) + 16);
    std::size_t made = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    // soxr returns null on success and an error text otherwise, so a non-null result means
    // failure.
    if (soxr_oneshot(from, ListeningRate, 1, samples.data(), samples.size(), nullptr, heard.data(), heard.size(), &made,
                     nullptr, &quality, nullptr))
        return std::nullopt;
    heard.resize(made);
    return heard;
}

std::vector<float> listenToFile(const std::string& path)
{
    const ConvertedAudio converted = convertAudioFile(path, {ListeningRate, 1, 16});
    std::optional<std::vector<float>> heard = listenTo(converted.wav.data(), converted.wav.size());
    // A converted sound that gives no samples becomes an empty vector, for which featuresOf
    // returns no frames.
    return heard ? std::move(*heard) : std::vector<float>();
}
