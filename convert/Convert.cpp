#include "convert/Convert.h"

#include "convert/Loudness.h"
#include "convert/Quantize.h"
#include "convert/SoundMeasures.h"
#include "convert/SoundReader.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/LibrarySilence.h"
#include "sound/WAVWriter.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frames read from the source at a time.
constexpr sf_count_t BlockFrames = 65536;

// libsndfile's file, closed with the decoders' own words kept off standard error.
int closeQuietly(SNDFILE* file)
{
    LibrarySilence quiet;
    return sf_close(file);
}
using SoundFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;
using Resampler = std::unique_ptr<soxr, void (*)(soxr_t)>;
// Takes a block of interleaved samples at full scale ±1, in the target's rate and channels.
using Sink = std::function<void(const float* samples, std::size_t frames)>;
// Hears how many frames of the source are read, of how many.
using ReadProgress = std::function<void(sf_count_t read, sf_count_t total)>;

// True when the bytes begin as an MPEG audio stream does: an ID3 tag, or a frame's sync word.
bool beginsAsMPEG(const std::uint8_t* start, std::size_t length)
{
    return (length >= 3 && start[0] == 'I' && start[1] == 'D' && start[2] == '3') ||
           (length >= 2 && start[0] == 0xFF && (start[1] & 0xE0) == 0xE0);
}

// The start of a file and its size, to tell why libsndfile could not open it.
struct FileStart {
    std::uint8_t bytes[4] = {};
    std::size_t length = 0;
    off_t size = 0;
};

FileStart startOf(const FileHandle& input)
{
    FileStart start;
    struct stat info {};
    const ssize_t got = ::pread(input.descriptor(), start.bytes, sizeof start.bytes, 0);
    start.length = got > 0 ? static_cast<std::size_t>(got) : 0;
    start.size = ::fstat(input.descriptor(), &info) == 0 ? info.st_size : 0;
    return start;
}

// Why libsndfile could not open a file that is there, in our words: its own words for a decoder
// that gave up say that the file does not exist.
std::string whyUnreadable(const FileStart& start, int error)
{
    if (start.size == 0)
        return "it is empty";
    switch (error) {
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "libsndfile does not read its encoding";
    case SF_ERR_MALFORMED_FILE:
    case SF_ERR_SYSTEM:
        return sf_error_number(error);
    default:
        // A stream that begins as MPEG audio and yields no frame ends before its first sound.
        return beginsAsMPEG(start.bytes, start.length) ? "it is cut short" : "it is no audio file that libsndfile reads";
    }
}

// Opens `path` as audio; raises Exception naming the file and why it cannot be read. libsndfile
// takes over (and closes, also on failure) a descriptor that was opened without blocking.
SoundFile openSoundFile(const std::string& path, SF_INFO& info)
{
    FileHandle input;
    try {
        input = openInputFile(path);
    } catch (const Exception& failure) {
        throw Exception("cannot read " + path + ": " + failure.reason(), failure.reason());
    }
    const FileStart start = startOf(input);
    SNDFILE* opened = nullptr;
    {
        LibrarySilence quiet;
        opened = sf_open_fd(input.release(), SFM_READ, &info, SF_TRUE);
    }
    if (!opened) {
        const std::string why = whyUnreadable(start, sf_error(nullptr));
        throw Exception("cannot read " + path + ": " + why, why);
    }
    return SoundFile(opened, closeQuietly);
}

SoundFile openForReading(const std::string& path, SF_INFO& info)
{
    SoundFile file = openSoundFile(path, info);
    if (info.channels <= 0 || info.samplerate <= 0)
        throw Exception("cannot convert " + path + ": it holds no audio", "it holds no audio");
    // Integer formats are read as floats at full scale ±1, not normalised to their own peak.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return file;
}

// Mixes the source's channels down by averaging, each into the channel of its place in turn (to
// one channel: all of them; 6 to 2: the even ones left, the odd ones right), so that no channel
// is lost; or repeats them in turn to fill more.
void remix(const float* in, std::size_t frames, int from, int to, float* out)
{
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* source = in + frame * static_cast<std::size_t>(from);
        float* target = out + frame * static_cast<std::size_t>(to);
        if (from <= to) {
            for (int c = 0; c < to; ++c)
                target[c] = source[c % from];
            continue;
        }
        for (int c = 0; c < to; ++c) {
            float sum = 0;
            int count = 0;
            for (int s = c; s < from; s += to, ++count)
                sum += source[s];
            target[c] = sum / static_cast<float>(count);
        }
    }
}

// Refuses a block that holds a sample that is no number: nothing can be made of it, and no
// later step may meet one.
void requireNumbers(const std::string& path, const float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            throw Exception("cannot convert " + path + ": it holds samples that are not numbers",
                            "it holds samples that are not numbers");
}

// A resampler from the source's rate to the target's, or none when they are the same.
Resampler resamplerFor(const std::string& path, const SF_INFO& info, const AudioFormat& target)
{
    Resampler resampler(nullptr, soxr_delete);
    if (info.samplerate == target.sampleRate)
        return resampler;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler.reset(soxr_create(info.samplerate, target.sampleRate, static_cast<unsigned>(target.channels), &error, &io,
                                &quality, nullptr));
    if (error)
        throw Exception("cannot resample " + path + ": " + error, error);
    return resampler;
}

// Reads up to `frames` frames, with the decoders' own words kept off standard error.
sf_count_t readQuietly(SNDFILE* file, float* samples, sf_count_t frames)
{
    LibrarySilence quiet;
    return sf_readf_float(file, samples, frames);
}

// Reads `path` block by block, mixes each block to the target's channels, resamples it to the
// target's rate and hands it on; `read` hears how many source frames are read, of how many.
// Returns how many frames the source held.
sf_count_t streamAudio(const std::string& path, const AudioFormat& target, const Sink& sink,
                       const ReadProgress& read = {}, ClippingFound* clipped = nullptr)
{
    SF_INFO info {};
    SoundFile file = openForReading(path, info);
    const float top = fullScaleOf(info.format);
    ClippingFinder clipping(info.channels, top, storesIntegers(info.format) ? 1.0f - top : 0.0f);
    const auto channels = static_cast<std::size_t>(target.channels);
    const Resampler resampler = resamplerFor(path, info, target);
    // A short sound, as most are, is read in one block of its own length. The resampler hands on
    // at most a block at a time however far it raises the rate: a source of a few hertz must not
    // ask for a buffer of a whole block times the ratio.
    const sf_count_t block = info.frames > 0 ? std::min(BlockFrames, info.frames) : BlockFrames;
    std::vector<float> decoded(static_cast<std::size_t>(block) * static_cast<std::size_t>(info.channels));
    std::vector<float> mixed(static_cast<std::size_t>(block) * channels);
    const auto resampledFrames = static_cast<std::size_t>(
        std::min(double(BlockFrames), std::ceil(double(block) * target.sampleRate / info.samplerate) + 64));
    std::vector<float> resampled(resampledFrames * channels);

    sf_count_t total = 0;
    for (;;) {
        const sf_count_t got = readQuietly(file.get(), decoded.data(), block);
        if (got < 0)
            throw Exception("cannot read " + path + ": " + sf_strerror(file.get()), sf_strerror(file.get()));
        requireNumbers(path, decoded.data(), static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
        if (clipped)
            clipping.addFrames(decoded.data(), got);
        total += got;
        if (read)
            read(total, info.frames);
        remix(decoded.data(), static_cast<std::size_t>(got), info.channels, target.channels, mixed.data());
        if (!resampler) {
            if (got == 0)
                break;
            sink(mixed.data(), static_cast<std::size_t>(got));
            continue;
        }
        // At the end, no input asks the resampler for what it still holds.
        const float* in = got ? mixed.data() : nullptr;
        std::size_t left = static_cast<std::size_t>(got);
        std::size_t made = 0;
        do {
            std::size_t used = 0;
            if (soxr_error_t error = soxr_process(resampler.get(), in, left, &used, resampled.data(), resampledFrames, &made))
                throw Exception("cannot resample " + path + ": " + error, error);
            if (made)
                sink(resampled.data(), made);
            left -= used;
            if (in)
                in += used * channels;
        } while (left > 0 || (got == 0 && made > 0));
        if (got == 0)
            break;
    }
    if (total == 0)
        throw Exception("cannot convert " + path + ": it holds no audio", "it holds no audio");
    if (clipped)
        *clipped = clipping.finish();
    return total;
}

} // namespace

double referenceLoudness(const LoudnessReference& match)
{
    if (match.lufs)
        return *match.lufs;
    // Measured as the judge measures it: any WAV file the sound service decodes, floats included.
    const std::string refused = "cannot match the loudness of " + match.name + ": ";
    SoundReader reader(match.image, match.size);
    if (!reader.opened())
        throw Exception(refused + "it is not a WAV file that can be decoded");
    if (const std::optional<std::string> why = unmeasurableFormat(reader.channels(), reader.sampleRate()))
        throw Exception(refused + *why, *why);
    const std::optional<double> loudness = measureLoudness(match.image, match.size);
    if (!loudness)
        throw Exception(refused + (reader.frames() > 0 ? "it holds samples that are no sound" : "it holds no sound"));
    if (!std::isfinite(*loudness))
        throw Exception(refused + "it is silent");
    return *loudness;
}

namespace {

// The gain that brings the converted sound to the reference's loudness, held back where the
// true peak would pass -1 dBFS. A first pass over the source measures it.
void matchLoudness(const std::string& path, const AudioFormat& target, const LoudnessReference& match,
                   ConvertedAudio& converted, const ReadProgress& read)
{
    const double wanted = referenceLoudness(match);
    LoudnessMeter source(target.channels, target.sampleRate);
    streamAudio(path, target, [&](const float* samples, std::size_t frames) { source.add(samples, frames); }, read);
    const std::optional<double> had = source.loudness();
    if (!had || !std::isfinite(*had))
        throw Exception("cannot match " + path + " to the loudness of " + match.name + ": it is " +
                        (had ? "silent" : "holds no sound"));
    const double ceiling = HighestTruePeak - 20 * std::log10(source.truePeak());
    converted.gainDecibels = std::min(wanted - *had, ceiling);
    converted.shortfallDecibels = wanted - *had - converted.gainDecibels;
}

} // namespace

ConvertedAudio convertAudioFile(const std::string& path, const AudioFormat& target,
                                std::optional<LoudnessReference> match, const ConversionProgress& progress)
{
    // Matching loudness reads the source twice: each pass is half of the work.
    const int passes = match ? 2 : 1;
    int pass = 0;
    auto read = [&](sf_count_t done, sf_count_t total) {
        if (progress && total > 0)
            progress((pass + std::min(1.0, double(done) / double(total))) / passes);
    };
    ConvertedAudio converted;
    if (match) {
        matchLoudness(path, target, *match, converted, read);
        ++pass;
    }
    const float gain = static_cast<float>(std::pow(10.0, converted.gainDecibels / 20));

    SF_INFO info {};
    openForReading(path, info);
    const auto bytesPerSample = static_cast<std::size_t>(target.bitsPerSample / 8);
    const double expectedFrames = double(info.frames) * target.sampleRate / info.samplerate + 64;
    const WAVFormat format {.channels = static_cast<std::uint16_t>(target.channels),
                            .sampleRate = static_cast<std::uint32_t>(target.sampleRate),
                            .bitsPerSample = static_cast<std::uint16_t>(target.bitsPerSample)};
    converted.wav = wavHeader(format, 0);
    const std::size_t headerSize = converted.wav.size();
    constexpr std::size_t LargestData = std::numeric_limits<std::int32_t>::max() - 64;
    if (info.frames > 0)
        converted.wav.reserve(headerSize + static_cast<std::size_t>(std::min(
                                               expectedFrames * target.channels * double(bytesPerSample), double(LargestData))));

    Quantizer quantizer(target.bitsPerSample);
    float peak = 0;
    const Sink quantize = [&](const float* samples, std::size_t frames) {
        const std::size_t count = frames * static_cast<std::size_t>(target.channels);
        if (converted.wav.size() - headerSize + count * bytesPerSample > LargestData)
            throw Exception("cannot convert " + path + ": the result would be 2 GiB or larger",
                            "the result would be 2 GiB or larger");
        for (std::size_t i = 0; i < count; ++i) {
            const float sample = samples[i] * gain;
            peak = std::max(peak, std::fabs(sample));
            quantizer.put(sample, converted.wav);
        }
    };
    streamAudio(path, target, quantize, read, &converted.sourceClipping);

    const auto dataSize = static_cast<std::uint32_t>(converted.wav.size() - headerSize);
    const std::vector<std::uint8_t> header = wavHeader(format, dataSize);
    std::copy(header.begin(), header.end(), converted.wav.begin());
    if (dataSize & 1)
        converted.wav.push_back(0); // chunks are padded to an even length
    converted.peakDecibels = peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
    return converted;
}

AudioFormat nativeFormat(const std::string& path)
{
    SF_INFO info {};
    openForReading(path, info);
    int bits = 16;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        bits = 8;
        break;
    case SF_FORMAT_PCM_24:
        bits = 24;
        break;
    case SF_FORMAT_PCM_32:
        bits = 32;
        break;
    }
    return {info.samplerate, info.channels, bits};
}

bool isReadableAudio(const std::string& path)
{
    try {
        SF_INFO info {};
        return openSoundFile(path, info) != nullptr;
    } catch (const Exception&) {
        return false;
    }
}
