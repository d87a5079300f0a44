// Conversion of 48 kHz stereo sound to 22,050 Hz mono 16-bit: decoding, down-mix, resampling and
// dithered quantization. Two figures count: times_real_time for 60 s of a float WAV file, and the
// peak memory of a conversion of a FLAC file of 1, 10 and 60 minutes against the bound of twice
// the result plus 32 MiB, which conversion in blocks keeps whatever the source's length; and the
// same bound for a minute of a source of 11 Hz, whose rate the resampler raises 2000-fold.

#include "convert/Convert.h"
#include "tests/fixtures/Fixtures.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SourceRate = 48000;
constexpr double MiB = 1024.0 * 1024.0;

// A tone of `seconds` (440 Hz, or a quarter of a lower rate), written a block at a time.
std::string makeSource(const fixtures::TempDir& dir, double seconds, int format, const char* name,
                       int rate = SourceRate)
{
    std::string path = dir.file(name);
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> frames;
    const auto total = static_cast<std::int64_t>(rate * seconds);
    for (std::int64_t frame = 0; frame < total; ++frame) {
        const double frequency = std::min(440.0, rate / 4.0);
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
        frames.insert(frames.end(), {value, -value});
        if (frames.size() == 2 * 65536 || frame + 1 == total) {
            sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
            frames.clear();
        }
    }
    sf_close(file);
    return path;
}

void ConvertSixtySeconds(benchmark::State& state)
{
    fixtures::TempDir dir;
    const std::string source = makeSource(dir, 60, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "source.wav");
    for (auto _ : state)
        benchmark::DoNotOptimize(convertAudioFile(source, {22050, 1, 16}));
    state.counters["times_real_time"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Converts in a process of its own, whose peak resident memory the kernel reports. Arguments: the
// minutes of sound, and the source's rate (a FLAC file at 48 kHz, a WAV file at any other).
void PeakMemory(benchmark::State& state)
{
    const double minutes = static_cast<double>(state.range(0));
    const auto rate = static_cast<int>(state.range(1));
    fixtures::TempDir dir;
    const std::string source = rate == SourceRate
                                   ? makeSource(dir, minutes * 60, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "source.flac")
                                   : makeSource(dir, minutes * 60, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "source.wav", rate);
    const double result = minutes * 60 * 22050 * 2;
    double peak = 0;
    for (auto _ : state) {
        pid_t child = ::fork();
        if (child == 0)
            ::_exit(convertAudioFile(source, {22050, 1, 16}).wav.empty() ? 1 : 0);
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the conversion failed");
        peak = std::max(peak, usage.ru_maxrss * 1024.0);
    }
    state.counters["peak_MiB"] = peak / MiB;
    state.counters["result_MiB"] = result / MiB;
    state.counters["bound_MiB"] = (2 * result) / MiB + 32;
}

} // namespace

BENCHMARK(ConvertSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeakMemory)
    ->Args({1, SourceRate})
    ->Args({10, SourceRate})
    ->Args({60, SourceRate})
    ->Args({1, 11})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
