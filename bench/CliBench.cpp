// zumel-cli on a synthesized archive, each run paired with its baseline on the same bytes:
// extract against copying the entries' bytes into 144 files made durable by one flush of the file
// system; import of 144 files against its physical limit: reading the 144 files and replacing a
// file of the result's size (write, flush, rename, flush the folder); and the report page with
// linked sounds against what it cannot do without: reading every entry once, measuring its
// loudness and true peak with libebur128, and writing the entries beside the page as extract does;
// the review of a change of 10 entries against reading both archives, measuring the changed
// entries and computing their spectrograms' pixels; check --audio against reading the archive and
// measuring every entry, and against report --json, which computes a page's model. The figures
// that count are the ratios (min, median); for the report also the page's size, and its peak
// memory against the archive's size plus 64 MiB; and the page against reading the archive and
// check --audio.

#include "archive/DRS.h"
#include "archive/EntryNumbers.h"
#include "bench/CliRuns.h"
#include "bench/Paired.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "report/Spectrogram.h"
#include "sound/WAVInfo.h"
#include "tests/fixtures/Fixtures.h"

#include <ebur128.h>

#include <algorithm>
#include <span>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// An archive of that many MiB, all of whose entries are `entry`: 44.1 kHz stereo tones.
struct Setting {
    explicit Setting(std::int64_t mebibytes)
        : entry(makeToneWav(44100, 2, static_cast<std::int32_t>(mebibytes * MiB / DRSEntryCount / 4)))
    {
        writeFile(archive, makeDrs(std::vector<Bytes>(DRSEntryCount, entry)));
    }
    TempDir dir;
    Bytes entry;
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
    std::vector<std::span<const std::uint8_t>> parts;
    for (const auto& item : fs::directory_iterator(folder)) {
        files.push_back(readWholeFile(item.path(), FileAccess::Read, INT32_MAX));
        parts.emplace_back(files.back().bytes.get(), static_cast<std::size_t>(files.back().size));
    }
    replaceDurably(target, parts);
}

void ImportVsPhysicalLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    const fs::path folder = setting.dir.path() / "sounds";
    fs::create_directories(folder);
    for (int i = 0; i < DRSEntryCount; ++i)
        writeFile(folder / entryFileName(i), setting.entry);
    const std::string limit = setting.dir.file("limit.drs");
    paired(state, [&] { readFilesAndReplace(folder, limit); },
           [&] { runCli(state, {"import", setting.archive, folder.string()}); });
}

// Measures an entry's loudness and true peak with libebur128, straight from its 16-bit samples.
void measureEntry(const std::uint8_t* entry, std::size_t size)
{
    const WAVInfo wav = inspectWAV(entry, size);
    ebur128_state* meter = ebur128_init(wav.channels, wav.sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(meter, reinterpret_cast<const short*>(entry + wav.dataOffset), wav.dataSize / wav.blockAlign);
    double loudness = 0, peak = 0;
    ebur128_loudness_global(meter, &loudness);
    for (unsigned channel = 0; channel < wav.channels; ++channel)
        ebur128_true_peak(meter, channel, &peak);
    ebur128_destroy(&meter);
    benchmark::DoNotOptimize(loudness + peak);
}

// What a page of the archive cannot do without.
void readMeasureAndWrite(const std::string& archive, const fs::path& folder)
{
    FileImage image = readWholeFile(archive, FileAccess::Read, INT32_MAX);
    const Bytes header(image.bytes.get(), image.bytes.get() + DRSHeaderSize);
    std::vector<NamedContents> files;
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry record = readRecord(header, i);
        const std::uint8_t* entry = image.bytes.get() + record.Offset;
        measureEntry(entry, static_cast<std::size_t>(record.Size));
        files.push_back({entryFileName(i), entry, static_cast<std::size_t>(record.Size)});
    }
    fs::create_directories(folder);
    writeFilesTogether(folder.string(), files, AtomicFileWriter::Existing::Replace);
}

// The page's size, and the report's peak memory against its bound: the archive's size plus 64 MiB.
void countPageAndMemory(benchmark::State& state, const Setting& setting, const std::string& page, double peak)
{
    state.counters["page_MiB"] = double(fs::file_size(page)) / MiB;
    state.counters["peak_MiB"] = peak / MiB;
    state.counters["bound_MiB"] = double(fs::file_size(setting.archive)) / MiB + 64;
}

void ReportVsLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    const fs::path limit = setting.dir.path() / "limit";
    const std::string page = setting.dir.file("report.html");
    double peak = 0;
    paired(state, [&] { readMeasureAndWrite(setting.archive, limit); },
           [&] { peak = std::max(peak, runCli(state, {"report", setting.archive, "-o", page, "--link", "--force"})); });
    countPageAndMemory(state, setting, page, peak);
}

// The report page with linked sounds against reading the archive and check --audio, which judges
// what the page shows without its true peaks, waveforms and sounds.
void ReportVsReadAndCheck(benchmark::State& state)
{
    Setting setting(state.range(0));
    const std::string page = setting.dir.file("report.html");
    paired(
        state,
        [&] {
            FileImage image = readWholeFile(setting.archive, FileAccess::Read, INT32_MAX);
            runCli(state, {"check", setting.archive, "--audio", "-q"}, 1);
        },
        [&] { runCli(state, {"report", setting.archive, "-o", page, "--link", "--force", "-q"}); });
}

// The peak memory of a page that holds its sounds, up to the 64 MiB that --embed allows.
void ReportEmbeddedPeakMemory(benchmark::State& state)
{
    Setting setting(state.range(0));
    const std::string page = setting.dir.file("report.html");
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, runCli(state, {"report", setting.archive, "-o", page, "--force", "--embed", "64"}));
    countPageAndMemory(state, setting, page, peak);
}

// The entries a review benchmark changes: ten, spread over the archive.
std::vector<int> changedEntries()
{
    std::vector<int> changed;
    for (int i = 0; i < 10; ++i)
        changed.push_back(i * 14 + 3);
    return changed;
}

// What a review of a change cannot do without: read both archives, measure each changed entry on
// both sides and compute its spectrograms' pixels.
void readBothAndMeasureTheChanges(const std::string& oldArchive, const std::string& newArchive)
{
    for (const std::string& archive : {oldArchive, newArchive}) {
        FileImage image = readWholeFile(archive, FileAccess::Read, INT32_MAX);
        const Bytes header(image.bytes.get(), image.bytes.get() + DRSHeaderSize);
        for (int index : changedEntries()) {
            const TDRSEntry record = readRecord(header, index);
            const std::uint8_t* entry = image.bytes.get() + record.Offset;
            measureEntry(entry, static_cast<std::size_t>(record.Size));
            benchmark::DoNotOptimize(spectrogramOf(entry, static_cast<std::size_t>(record.Size)));
        }
    }
}

void ReviewVsLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    std::vector<Bytes> changed(DRSEntryCount, setting.entry);
    for (int index : changedEntries())
        changed[static_cast<std::size_t>(index)] = makeToneWav(22050, 1, static_cast<std::int32_t>(setting.entry.size() / 3));
    const std::string newArchive = setting.dir.file("new.drs"), page = setting.dir.file("review.html");
    writeFile(newArchive, makeDrs(changed));
    double peak = 0;
    paired(state, [&] { readBothAndMeasureTheChanges(setting.archive, newArchive); }, [&] {
        peak = std::max(peak, runCli(state, {"report", newArchive, "--against", setting.archive, "-o", page, "--link",
                                             "--force"}));
    });
    countPageAndMemory(state, setting, page, peak);
}

// What a judgement of every entry cannot do without: reading the archive and measuring each entry.
void readAndMeasure(const std::string& archive)
{
    FileImage image = readWholeFile(archive, FileAccess::Read, INT32_MAX);
    const Bytes header(image.bytes.get(), image.bytes.get() + DRSHeaderSize);
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry record = readRecord(header, i);
        measureEntry(image.bytes.get() + record.Offset, static_cast<std::size_t>(record.Size));
    }
}

void CheckAudioVsLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    paired(state, [&] { readAndMeasure(setting.archive); }, [&] { runCli(state, {"check", setting.archive, "--audio"}); });
}

// What judging alone saves against computing a page's model (hashes, waveforms) and dropping it.
void CheckAudioVsReportJson(benchmark::State& state)
{
    Setting setting(state.range(0));
    paired(state, [&] { runCli(state, {"report", setting.archive, "--json"}); },
           [&] { runCli(state, {"check", setting.archive, "--audio"}); });
}

// What a fix of every entry cannot do without: reading the archive, measuring each entry's
// loudness and true peak once, and writing an archive of its size in place of the output.
void readMeasureAndRewrite(const std::string& archive, const std::string& target)
{
    FileImage image = readWholeFile(archive, FileAccess::Read, INT32_MAX);
    const Bytes header(image.bytes.get(), image.bytes.get() + DRSHeaderSize);
    std::vector<std::span<const std::uint8_t>> parts;
    for (int i = 0; i < DRSEntryCount; ++i) {
        const TDRSEntry record = readRecord(header, i);
        measureEntry(image.bytes.get() + record.Offset, static_cast<std::size_t>(record.Size));
        parts.emplace_back(image.bytes.get() + record.Offset, static_cast<std::size_t>(record.Size));
    }
    replaceDurably(target, parts);
}

// fix of every entry, its loudness brought to -20 LUFS, into another file.
std::vector<std::string> fixEveryEntry(const Setting& setting, const std::string& output)
{
    std::vector<std::string> args = {"fix", setting.archive, "--loudness-target", "-20", "-o", output};
    for (int i = 0; i < DRSEntryCount; ++i)
        args.push_back(std::to_string(i));
    return args;
}

void FixVsLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    const std::string limit = setting.dir.file("limit.drs"), fixed = setting.dir.file("fixed.drs");
    double peak = 0;
    paired(state, [&] { readMeasureAndRewrite(setting.archive, limit); },
           [&] { peak = std::max(peak, runCli(state, fixEveryEntry(setting, fixed))); });
    state.counters["peak_MiB"] = peak / MiB;
    state.counters["bound_MiB"] = double(fs::file_size(setting.archive)) / MiB + 64;
}

// The entry with one of the faults fix repairs, by `kind`: 20 dB too quiet, a DC offset of a
// quarter of full scale, or its first second silent.
Bytes faulty(Bytes entry, int kind)
{
    const WAVInfo wav = inspectWAV(entry.data(), entry.size());
    auto* samples = reinterpret_cast<std::int16_t*>(entry.data() + wav.dataOffset);
    const std::size_t count = wav.dataSize / 2, firstSecond = std::size_t(wav.sampleRate) * wav.channels;
    for (std::size_t i = 0; i < count; ++i) {
        const int sample = samples[i];
        samples[i] = kind == 0   ? std::int16_t(sample / 10)
                     : kind == 1 ? std::int16_t(std::clamp(sample / 2 + 8192, -32768, 32767))
                                 : std::int16_t(i < firstSecond ? 0 : sample);
    }
    return entry;
}

// fix of an archive with 20 faulty entries (quiet, off-centre, late), against what it cannot do
// without: reading the archive, check --audio finding the faults, and writing an archive of its
// size durably.
void FixFaultsVsLimit(benchmark::State& state)
{
    Setting setting(state.range(0));
    {
        std::vector<Bytes> entries(DRSEntryCount, setting.entry);
        for (int i = 0; i < 20; ++i)
            entries[std::size_t(i * 7)] = faulty(setting.entry, i % 3);
        writeFile(setting.archive, makeDrs(entries));
    }
    ::malloc_trim(0); // a forked zumel-cli's peak memory counts from what this process holds
    const std::string limit = setting.dir.file("limit.drs"), fixed = setting.dir.file("fixed.drs");
    double peak = 0;
    paired(
        state, [&] { fs::remove(fixed); },
        [&] {
            FileImage image = readWholeFile(setting.archive, FileAccess::Read, INT32_MAX);
            runCli(state, {"check", setting.archive, "--audio", "-q"}, 1);
            replaceDurably(limit, {{image.bytes.get() + DRSHeaderSize, std::size_t(image.size - DRSHeaderSize)}});
        },
        [&] { peak = std::max(peak, runCli(state, {"fix", setting.archive, "-o", fixed, "-q"})); });
    state.counters["peak_MiB"] = peak / MiB;
    state.counters["bound_MiB"] = double(fs::file_size(setting.archive)) / MiB + 64;
}

// The way by hand: extract, one normalizing command a file (sox, to a peak of -1 dBFS), import.
void FixVsByHand(benchmark::State& state)
{
    Setting setting(state.range(0));
    const fs::path folder = setting.dir.path() / "sounds";
    const std::string byHand = setting.dir.file("by-hand.drs"), fixed = setting.dir.file("fixed.drs");
    auto handWork = [&] {
        runCli(state, {"extract", setting.archive, folder.string(), "--force", "-q"});
        for (int i = 0; i < DRSEntryCount; ++i) {
            const std::string file = (folder / entryFileName(i)).string(), normal = file + ".normal.wav";
            const std::string command = "sox '" + file + "' '" + normal + "' gain -n -1 && mv '" + normal + "' '" + file + "'";
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("sox failed");
        }
        runCli(state, {"import", setting.archive, folder.string(), "-o", byHand, "-q"});
    };
    paired(state, handWork, [&] { runCli(state, fixEveryEntry(setting, fixed)); });
}

} // namespace

BENCHMARK(ExtractVsPlainCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(9);
BENCHMARK(ImportVsPhysicalLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);
BENCHMARK(ReportVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);
BENCHMARK(ReportVsReadAndCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(9);
BENCHMARK(ReportEmbeddedPeakMemory)->Unit(benchmark::kMillisecond)->Arg(60)->Iterations(1);
BENCHMARK(ReviewVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);
BENCHMARK(CheckAudioVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);
BENCHMARK(CheckAudioVsReportJson)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Iterations(5);
BENCHMARK(FixVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(3);
BENCHMARK(FixFaultsVsLimit)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Arg(512)->Iterations(5);
BENCHMARK(FixVsByHand)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(64)->Iterations(3);

BENCHMARK_MAIN();
