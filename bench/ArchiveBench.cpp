// Open, Save and SaveAs of synthesized archives of about 1 MiB, 64 MiB and 512 MiB, each paired
// with its physical baseline on the same file: one plain read of the whole file into one buffer,
// or one plain write of the same bytes with the same flushes and rename. The two run one after
// the other in every round, so that both see the same machine; the figures that count are the
// ratios program / baseline (min and median over the rounds). Open also reports its peak memory.

#include "archive/DRS.h"
#include "bench/Paired.h"
#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"

#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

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

void plainRead(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    ::fstat(file.descriptor(), &info);
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(info.st_size));
    benchmark::DoNotOptimize(readFully(file, buffer.get(), static_cast<std::size_t>(info.st_size)));
}

// What a save must do at least: write the bytes to a new file, flush it, rename it over the
// target and flush the folder, so that the rename survives a crash.
void plainReplace(const Bytes& bytes, const std::string& target)
{
    std::string temporary = target + ".tmp";
    FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    writeFully(file, bytes.data(), bytes.size());
    ::fsync(file.descriptor());
    ::rename(temporary.c_str(), target.c_str());
    FileHandle folder(::open(target.substr(0, target.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::fsync(folder.descriptor());
}

// The peak memory of one Open in a fresh process, beyond what that process held before; -1
// when no child could be made.
double peakMiBOfOpen(const std::string& path)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        rusage before {}, after {};
        ::getrusage(RUSAGE_SELF, &before);
        TDRSObject archive;
        archive.Open(path);
        ::getrusage(RUSAGE_SELF, &after);
        long grown = after.ru_maxrss - before.ru_maxrss;
        [[maybe_unused]] auto written = ::write(pipeEnds[1], &grown, sizeof grown);
        ::_exit(0);
    }
    // The parent's write end goes first, so that the read ends when the child does.
    ::close(pipeEnds[1]);
    long grownKiB = -1024;
    if (child > 0) {
        if (::read(pipeEnds[0], &grownKiB, sizeof grownKiB) != sizeof grownKiB)
            grownKiB = -1024;
        ::waitpid(child, nullptr, 0);
    }
    ::close(pipeEnds[0]);
    return static_cast<double>(grownKiB) / 1024.0;
}

void OpenVsPlainRead(benchmark::State& state)
{
    const std::string& path = archiveOf(state.range(0));
    // Like the plain read, each round also releases what it read.
    paired(state, [&] { plainRead(path); }, [&] {
        TDRSObject archive;
        archive.Open(path);
    });
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
    state.counters["peak_MiB"] = peakMiBOfOpen(path);
    state.counters["file_MiB"] = static_cast<double>(state.range(0));
}

void SaveVsPlainReplace(benchmark::State& state)
{
    Bytes bytes = readFile(archiveOf(state.range(0)));
    std::string path = besideTarget(archiveOf(state.range(0)));
    std::string baselineTarget = path + ".plain";
    writeFile(path, bytes);
    TDRSObject archive;
    archive.Open(path);
    paired(state, [&] { plainReplace(bytes, baselineTarget); }, [&] { archive.Save(); });
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void SaveAsVsPlainReplace(benchmark::State& state)
{
    ScriptedPrompter quiet;
    Bytes bytes = readFile(archiveOf(state.range(0)));
    TDRSObject archive;
    archive.Open(archiveOf(state.range(0)));
    std::string target = besideTarget(archiveOf(state.range(0)));
    std::string baselineTarget = target + ".plain";
    paired(state, [&] { plainReplace(bytes, baselineTarget); }, [&] { archive.SaveAs(target); });
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void sizes(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->UseManualTime();
    bench->Arg(1)->Arg(64)->Arg(512);
}

} // namespace

BENCHMARK(OpenVsPlainRead)->Apply(sizes);
BENCHMARK(SaveVsPlainReplace)->Apply(sizes);
BENCHMARK(SaveAsVsPlainReplace)->Apply(sizes);

BENCHMARK_MAIN();
