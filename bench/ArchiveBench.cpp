// Open, Save and SaveAs of synthesized archives of about 1 MiB, 64 MiB and 512 MiB, beside the
// physical baseline on the same file: one plain read of the whole file into one buffer, and one
// plain write of the same bytes with flush and rename. Reports the peak memory of an Open too.

#include "archive/DRS.h"
#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// One archive file per size, made once and kept for the whole run.
const std::string& archiveOf(std::int64_t mebibytes)
{
    static TempDir dir;
    static std::map<std::int64_t, std::string> made;
    auto& path = made[mebibytes];
    if (path.empty()) {
        std::int32_t frames = static_cast<std::int32_t>(mebibytes * MiB / DRSEntryCount / 4);
        std::vector<Bytes> entries(DRSEntryCount, makeToneWav(44100, 2, frames));
        path = dir.file(std::to_string(mebibytes) + ".drs");
        writeFile(path, makeDrs(entries));
    }
    return path;
}

std::string besideTarget(const std::string& path) { return path + ".out"; }

void PlainRead(benchmark::State& state)
{
    const std::string& path = archiveOf(state.range(0));
    for (auto _ : state) {
        FileHandle file = openForReading(path);
        std::int64_t size = fileSize(file);
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
        benchmark::DoNotOptimize(readFully(file, buffer.get(), static_cast<std::size_t>(size)));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void Open(benchmark::State& state)
{
    const std::string& path = archiveOf(state.range(0));
    // Like the plain read, each round also releases what it read.
    for (auto _ : state) {
        TDRSObject archive;
        archive.Open(path);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);

    // The peak memory of one Open in a fresh process, beyond what that process held before.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return;
    if (pid_t child = ::fork(); child == 0) {
        rusage before {}, after {};
        ::getrusage(RUSAGE_SELF, &before);
        TDRSObject archive;
        archive.Open(path);
        ::getrusage(RUSAGE_SELF, &after);
        long grown = after.ru_maxrss - before.ru_maxrss;
        [[maybe_unused]] auto written = ::write(pipeEnds[1], &grown, sizeof grown);
        ::_exit(0);
    } else {
        long grownKiB = 0;
        [[maybe_unused]] auto got = ::read(pipeEnds[0], &grownKiB, sizeof grownKiB);
        ::waitpid(child, nullptr, 0);
        state.counters["peak_MiB"] = static_cast<double>(grownKiB) / 1024.0;
        state.counters["file_MiB"] = static_cast<double>(fileSize(openForReading(path))) / MiB;
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

void PlainWrite(benchmark::State& state)
{
    const std::string& path = archiveOf(state.range(0));
    Bytes bytes = readFile(path);
    std::string target = besideTarget(path);
    for (auto _ : state) {
        std::string temporary = target + ".tmp";
        FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        writeFully(file, bytes.data(), bytes.size());
        ::fsync(file.descriptor());
        ::rename(temporary.c_str(), target.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void Save(benchmark::State& state)
{
    std::string path = besideTarget(archiveOf(state.range(0)));
    writeFile(path, readFile(archiveOf(state.range(0))));
    TDRSObject archive;
    archive.Open(path);
    for (auto _ : state)
        archive.Save();
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void SaveAs(benchmark::State& state)
{
    ScriptedPrompter quiet;
    TDRSObject archive;
    archive.Open(archiveOf(state.range(0)));
    std::string target = besideTarget(archiveOf(state.range(0)));
    for (auto _ : state)
        archive.SaveAs(target);
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void sizes(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
    bench->Arg(1)->Arg(64)->Arg(512);
}

} // namespace

BENCHMARK(PlainRead)->Apply(sizes);
BENCHMARK(Open)->Apply(sizes);
BENCHMARK(PlainWrite)->Apply(sizes);
BENCHMARK(Save)->Apply(sizes);
BENCHMARK(SaveAs)->Apply(sizes);

BENCHMARK_MAIN();
