// mods on a synthesized game archive with a stack of 10 patches of 10 entries each, paired with
// its limit: reading the base whole and replacing a file of the archive's size durably (write,
// flush, rename, flush the folder). add puts the tenth patch on nine; remove takes one of ten
// off; rebase takes a game update (the game's own archive again, one entry new) as the base and
// puts the ten on it. Each round starts from the same files, set up untimed. The figures that
// count are the ratios and the peak memory against the archive's size plus 64 MiB.

#include "bench/CliRuns.h"
#include "bench/Paired.h"
#include "tests/fixtures/Patches.h"

#include <algorithm>
#include <fstream>

#include <malloc.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

constexpr int Patches = 10;
constexpr int EntriesEach = 10;

// The entries of a game archive of that many MiB: 44.1 kHz stereo tones, each its own.
std::vector<Bytes> toneEntries(std::int64_t mebibytes, int seed)
{
    const auto frames = static_cast<std::int32_t>(mebibytes * MiB / DRSEntryCount / 4);
    std::vector<Bytes> entries;
    for (int i = 0; i < DRSEntryCount; ++i)
        entries.push_back(makeToneWav(44100, 2, frames + seed + i));
    return entries;
}

// A game archive of that many MiB and the ten patch folders, each replacing ten entries of its
// own with other tones. Nothing of them is held here: a forked zumel-cli's peak memory counts
// from what this process holds.
struct Stacking {
    explicit Stacking(std::int64_t mebibytes) : mebibytes(mebibytes)
    {
        build();
        ::malloc_trim(0); // the entries built are gone
    }
    void build()
    {
        const std::vector<Bytes> entries = toneEntries(mebibytes, 0), other = toneEntries(mebibytes, 1000);
        const Bytes base = makeDrs(entries);
        writeFile(game, base);
        baseSize = std::int64_t(base.size());
        for (int p = 0; p < Patches; ++p) {
            EntryChanges changes;
            for (int index = p * EntriesEach; index < (p + 1) * EntriesEach; ++index)
                changes[index] = other[std::size_t(index)];
            patches.push_back(dir.file("patch" + std::to_string(p)));
            writePatchFolder(patches.back(), "patch" + std::to_string(p), base, entries, changes);
        }
    }
    // The game's own archive after an update: one entry that no patch touches is new.
    void update() const
    {
        {
            std::vector<Bytes> entries = toneEntries(mebibytes, 0);
            entries[140] = makeToneWav(44100, 2, 1234);
            writeFile(game, makeDrs(entries));
        }
        ::malloc_trim(0);
    }
    // Keeps the game archive and its stack as they are, to start each round from.
    void save()
    {
        fs::remove_all(saved);
        fs::create_directories(saved);
        fs::copy(stack, saved / "stack", fs::copy_options::recursive | fs::copy_options::create_hard_links);
        fs::create_hard_link(game, saved / "game.drs");
    }
    // Puts them back as hard links: no mods command writes into a file, so a link is a copy.
    void restore() const
    {
        fs::remove_all(stack);
        fs::copy(saved / "stack", stack, fs::copy_options::recursive | fs::copy_options::create_hard_links);
        fs::remove(game);
        fs::create_hard_link(saved / "game.drs", game);
    }
    // What no command that puts an archive of this size in place can do without.
    void limit() const
    {
        FileImage image = readWholeFile(game + ".mods/" + baseName(), FileAccess::Read, INT32_MAX);
        replaceDurably(dir.file("limit.drs"),
                       {{image.bytes.get() + DRSHeaderSize, std::size_t(image.size - DRSHeaderSize)}});
    }
    std::string baseName() const
    {
        for (const auto& item : fs::directory_iterator(stack))
            if (item.path().filename().string().starts_with("base-"))
                return item.path().filename().string();
        return {};
    }

    std::int64_t mebibytes;
    std::int64_t baseSize = 0;
    TempDir dir;
    std::string game = dir.file("game.drs");
    fs::path stack = game + ".mods", saved = dir.path() / "saved";
    std::vector<std::string> patches;
};

// This process's resident memory, in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE));
}

// The counters of a mods command paired with its limit: its peak memory and the bound. Each round
// starts from the saved files; `refresh`, where given, then runs untimed: a mods command that
// builds the game archive anew, as the last command a player ran did, since putting files back
// changes what the stack knows of the game archive's file and would have it read whole. The
// setup's writes reach the disk before the round.
void pairedWithLimit(benchmark::State& state, Stacking& stacking, const std::vector<std::string>& args,
                     const std::vector<std::string>& refresh = {})
{
    double peak = 0;
    paired(
        state,
        [&] {
            stacking.restore();
            if (!refresh.empty())
                runCli(state, refresh);
            ::sync(); // no round waits for the setup's writes
        },
        [&] { stacking.limit(); }, [&] { peak = std::max(peak, runCli(state, args)); });
    state.counters["peak_MiB"] = peak / MiB;
    state.counters["bound_MiB"] = double(stacking.baseSize) / MiB + 64;
    state.counters["bench_MiB"] = residentBytes() / MiB; // what a forked child's peak starts from
}

// mods order of the first `count` patches as they were added: the game archive built anew.
std::vector<std::string> ordering(const Stacking& stacking, int count)
{
    std::vector<std::string> args = {"mods", "order", stacking.game, "-q"};
    for (int p = 0; p < count; ++p)
        args.push_back("patch" + std::to_string(p));
    return args;
}

// mods add of the first `count` patches, in one command.
std::vector<std::string> adding(const Stacking& stacking, int count)
{
    std::vector<std::string> args = {"mods", "add", stacking.game, "-q"};
    args.insert(args.end(), stacking.patches.begin(), stacking.patches.begin() + count);
    return args;
}

void ModsAddVsLimit(benchmark::State& state)
{
    Stacking stacking(state.range(0));
    runCli(state, adding(stacking, Patches - 1));
    stacking.save();
    pairedWithLimit(state, stacking, {"mods", "add", stacking.game, stacking.patches.back(), "-q"}, ordering(stacking, Patches - 1));
}

void ModsRemoveVsLimit(benchmark::State& state)
{
    Stacking stacking(state.range(0));
    runCli(state, adding(stacking, Patches));
    stacking.save();
    pairedWithLimit(state, stacking, {"mods", "remove", stacking.game, "patch4", "-q"}, ordering(stacking, Patches));
}

void ModsRebaseVsLimit(benchmark::State& state)
{
    Stacking stacking(state.range(0));
    runCli(state, adding(stacking, Patches));
    stacking.update();
    stacking.save();
    pairedWithLimit(state, stacking, {"mods", "rebase", stacking.game, "-q"});
}

} // namespace

BENCHMARK(ModsAddVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(9);
BENCHMARK(ModsRemoveVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(9);
BENCHMARK(ModsRebaseVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(9);

BENCHMARK_MAIN();
