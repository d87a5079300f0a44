// Takes arbitrary bytes as an audio file and sends them where replace --convert sends a file:
// decoded by libsndfile, resampled, down-mixed or spread, measured for loudness against an entry,
// and quantized to 8 and 24 bits. A file either is refused with Exception or becomes a plain PCM
// WAV image of exactly the format asked for; anything else aborts, and UndefinedBehaviorSanitizer
// reports any undefined step, such as a sample that is no number cast to an integer.

#include "convert/Convert.h"
#include "convert/Loudness.h"
#include "fuzz/Require.h"
#include "platform/Exception.h"
#include "sound/WAVInfo.h"
#include "tests/fixtures/Fixtures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void convertAs(const std::string& path, const AudioFormat& target, std::optional<LoudnessReference> match)
{
    try {
        const ConvertedAudio converted = convertAudioFile(path, target, match);
        const WAVInfo wav = inspectWAV(converted.wav.data(), converted.wav.size());
        require(wav.isPlainPCM());
        require(int(wav.sampleRate) == target.sampleRate && wav.channels == target.channels &&
                wav.bitsPerSample == target.bitsPerSample);
        require(!std::isnan(converted.peakDecibels) && std::isfinite(converted.gainDecibels));
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zumel-convert-fuzz-" + std::to_string(::getpid()))).string();
    static const fixtures::Bytes entry = fixtures::makeToneWav(11025, 1, 6000);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    convertAs(path, {8000, 1, 8}, std::nullopt);
    // A source of a few hertz grows two-thousandfold at 22,050 Hz: right, but slow under the
    // sanitizers. The conversion above has covered such rates already.
    try {
        if (nativeFormat(path).sampleRate >= LowestRate)
            convertAs(path, {22050, 2, 24}, LoudnessReference {entry.data(), entry.size(), "entry 000"});
    } catch (const Exception&) {
    }
    std::remove(path.c_str());

    // The bytes as an entry whose loudness a conversion would match: a number, or a refusal that
    // says why. A format the meter cannot measure is refused, never handed to the library.
    try {
        require(!std::isnan(referenceLoudness({data, size, "entry 000"})));
    } catch (const Exception& refused) {
        require(std::string(refused.what()).starts_with("cannot match the loudness of entry 000: "));
    }
    return 0;
}
