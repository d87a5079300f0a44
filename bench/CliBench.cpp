// zumel-cli on a synthesized archive, each run paired with its baseline on the same bytes:
// extract against copying the entries' bytes into 144 files made durable by one flush of the file
// system, and import of 144 files against its physical limit: reading the 144 files and replacing
// a file of the result's size (write, flush, rename, flush the folder). The figures that count are
// the ratios (min, median).

#include "archive/DRS.h"
#include "bench/Paired.h"
#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"

#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Runs zumel-cli to its end, its output discarded; a failure stops the benchmark.
void runCli(benchmark::State& state, std::vector<std::string> args)
{
    args.insert(args.begin(), ZUMEL_CLI);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, ZUMEL_CLI, &actions, nullptr, argv.data(), environ) == 0)
        ::waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0)
        state.SkipWithError("zumel-cli failed");
}

struct Setting {
    explicit Setting(std::int64_t mebibytes)
    {
        std::int32_t frames = static_cast<std::int32_t>(mebibytes * MiB / DRSEntryCount / 4);
        entries.assign(DRSEntryCount, makeToneWav(44100, 2, frames));
        writeFile(archive, makeDrs(entries));
    }
    TempDir dir;
    std::vector<Bytes> entries;
    std::string archive = dir.file("sounds.drs");
};

void ExtractVsPlainCopy(benchmark::State& state)
{
    Setting setting(state.range(0));
    const fs::path copies = setting.dir.path() / "copies", extracted = setting.dir.path() / "extracted";
    // The baseline reads the archive whole, writes each entry's bytes to a file of its own, and
    // makes them durable with one flush of the file system.
    auto plainCopy = [&] {
        fs::create_directories(copies);
        FileImage image = readWholeFile(setting.archive, FileAccess::Read, INT32_MAX);
        const Bytes header(image.bytes.get(), image.bytes.get() + DRSHeaderSize);
        for (int i = 0; i < DRSEntryCount; ++i) {
            TDRSEntry record = readRecord(header, i);
            FileHandle file(::open((copies / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            writeFully(file, image.bytes.get() + record.Offset, static_cast<std::size_t>(record.Size));
        }
        FileHandle folder(::open(copies.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ::syncfs(folder.descriptor());
    };
    paired(state, plainCopy, [&] { runCli(state, {"extract", setting.archive, extracted.string(), "--force"}); });
}

// What an import cannot do without: read every new file, and replace the archive with a file of
// the result's size, durably.
void readFilesAndReplace(const fs::path& folder, const std::string& target)
{
    std::vector<FileImage> files;
    std::size_t size = DRSHeaderSize;
    for (const auto& item : fs::directory_iterator(folder)) {
        files.push_back(readWholeFile(item.path(), FileAccess::Read, INT32_MAX));
        size += static_cast<std::size_t>(files.back().size);
    }
    const std::string temporary = target + ".new";
    FileHandle out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const Bytes header(DRSHeaderSize, 0);
    writeFully(out, header.data(), header.size());
    for (const FileImage& file : files)
        writeFully(out, file.bytes.get(), static_cast<std::size_t>(file.size));
    ::fsync(out.descriptor());
    out.close();
    ::rename(temporary.c_str(), target.c_str());
    FileHandle folderHandle(::open(fs::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::fsync(folderHandle.descriptor());
}

void ImportVsPhysicalLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    const fs::path folder = setting.dir.path() / "sounds";
    fs::create_directories(folder);
    for (int i = 0; i < DRSEntryCount; ++i)
        writeFile(folder / (std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".wav"), setting.entries[0]);
    const std::string limit = setting.dir.file("limit.drs");
    paired(state, [&] { readFilesAndReplace(folder, limit); },
           [&] { runCli(state, {"import", setting.archive, folder.string()}); });
}

} // namespace

BENCHMARK(ExtractVsPlainCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(9);
BENCHMARK(ImportVsPhysicalLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);

BENCHMARK_MAIN();
