// Conversion of a 60 s, 48 kHz stereo float WAV file to 22,050 Hz mono 16-bit: decoding,
// down-mix, resampling and dithered quantization. The figure that counts is times_real_time.

#include "convert/Convert.h"
#include "tests/fixtures/Fixtures.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int SourceRate = 48000;
constexpr double Seconds = 60;

std::string makeSource(const fixtures::TempDir& dir)
{
    std::string path = dir.file("source.wav");
    SF_INFO info {};
    info.samplerate = SourceRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> frames;
    for (int frame = 0; frame < SourceRate * Seconds; ++frame) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * frame / SourceRate));
        frames.insert(frames.end(), {value, -value});
    }
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
    sf_close(file);
    return path;
}

void ConvertSixtySeconds(benchmark::State& state)
{
    fixtures::TempDir dir;
    const std::string source = makeSource(dir);
    for (auto _ : state)
        benchmark::DoNotOptimize(convertAudioFile(source, {22050, 1, 16}));
    state.counters["times_real_time"] =
        benchmark::Counter(Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(ConvertSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
