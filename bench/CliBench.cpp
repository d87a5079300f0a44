// zumel-cli on a synthesized archive, each run paired with its baseline on the same bytes:
// extract against copying the entries' bytes into 144 files, and import of 144 files against
// the editor's Save of the same archive. The figures that count are the ratios (min, median).

#include "archive/DRS.h"
#include "bench/Paired.h"
#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"

#include <fcntl.h>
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
    // The baseline reads the archive whole and writes each entry's bytes to a file of its own.
    auto plainCopy = [&] {
        fs::create_directories(copies);
        FileImage image = readWholeFile(setting.archive, FileAccess::Read, INT32_MAX);
        const Bytes header(image.bytes.get(), image.bytes.get() + DRSHeaderSize);
        for (int i = 0; i < DRSEntryCount; ++i) {
            TDRSEntry record = readRecord(header, i);
            FileHandle file(::open((copies / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            writeFully(file, image.bytes.get() + record.Offset, static_cast<std::size_t>(record.Size));
        }
    };
    paired(state, plainCopy, [&] { runCli(state, {"extract", setting.archive, extracted.string(), "--force"}); });
}

void ImportVsEditorSave(benchmark::State& state)
{
    Setting setting(state.range(0));
    const fs::path folder = setting.dir.path() / "sounds";
    fs::create_directories(folder);
    for (int i = 0; i < DRSEntryCount; ++i)
        writeFile(folder / (std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".wav"), setting.entries[0]);
    std::string saved = setting.dir.file("saved.drs");
    writeFile(saved, readFile(setting.archive));
    TDRSObject editor;
    editor.Open(saved);
    paired(state, [&] { editor.Save(); }, [&] { runCli(state, {"import", setting.archive, folder.string()}); });
}

} // namespace

BENCHMARK(ExtractVsPlainCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);
BENCHMARK(ImportVsEditorSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);

BENCHMARK_MAIN();
