// Wall time of Play against the sound's own duration, for 8, 11, 22 and 44 kHz sounds of 0.1 s
// and 2 s, through whichever SDL audio driver SDL_AUDIODRIVER names (dummy or disk here). The
// figure that counts is worst_overshoot_ms: how long Play held its caller after the sound ended;
// least_overshoot_ms below zero would be a Play that came back before the sound could have ended.

#include "sound/WAVStream.h"
#include "tests/fixtures/Fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace fixtures;

namespace {

void PlayWallTime(benchmark::State& state)
{
    const auto rate = static_cast<std::int32_t>(state.range(0));
    const double seconds = static_cast<double>(state.range(1)) / 1000.0;
    Bytes wav = makeToneWav(rate, 1, static_cast<std::int32_t>(rate * seconds));
    TWAVStream entry(wav.data(), static_cast<std::int32_t>(wav.size()), "0");
    entry.Play(); // the first play starts the audio subsystem, once per process

    double worst = -seconds, earliest = seconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        entry.Play();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        worst = std::max(worst, wall - seconds);
        earliest = std::min(earliest, wall - seconds);
    }
    state.counters["sound_ms"] = seconds * 1000;
    state.counters["worst_overshoot_ms"] = worst * 1000;
    // Below zero, Play came back before the sound could have ended.
    state.counters["least_overshoot_ms"] = earliest * 1000;
}

void sounds(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    for (std::int64_t rate : {8000, 11025, 22050, 44100})
        for (std::int64_t milliseconds : {100, 2000})
            bench->Args({rate, milliseconds});
}

} // namespace

BENCHMARK(PlayWallTime)->Apply(sounds);

BENCHMARK_MAIN();
