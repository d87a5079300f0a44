#pragma once

// Paired measurement: every round runs the baseline and then the program on the same machine
// state, so that the ratio of the two is steady even when single times swing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline constexpr std::int64_t MiB = 1024 * 1024;

inline double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reports the program's time as the round's time (use UseManualTime) and the ratios
// program / baseline as the counters ratio_min, ratio_median and ratio_max (the worst round).
// `setup`, where given, runs untimed before each round, for a program that changes its inputs.
inline void paired(benchmark::State& state, const std::function<void()>& setup, const std::function<void()>& baseline,
                   const std::function<void()>& program)
{
    std::vector<double> ratios, bases;
    for (auto _ : state) {
        state.PauseTiming();
        if (setup)
            setup();
        state.ResumeTiming();
        double base = secondsOf(baseline);
        double own = secondsOf(program);
        state.SetIterationTime(own);
        ratios.push_back(own / base);
        bases.push_back(base);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(bases.begin(), bases.end());
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_max"] = ratios.back();
    state.counters["baseline_ms_median"] = bases[bases.size() / 2] * 1000;
}

inline void paired(benchmark::State& state, const std::function<void()>& baseline, const std::function<void()>& program)
{
    paired(state, {}, baseline, program);
}
