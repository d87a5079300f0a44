// How well identify finds the entry a recording holds, and how fast: an archive of 144 game-like
// sounds (words in four voices, effects), and for each entry a recording made as a player makes
// one: an excerpt of 0.5 to 2 s (or the whole of a shorter entry), a few percent fast or slow,
// through a phone's band, under noise at 0 or 10 dB, some in a room. Reports the share of
// recordings whose entry is first and among the first three, the share of recordings of other
// sounds found to be no entry, how many of ten entries in each of ten long recordings are found
// where they start, and the time and memory of hearing the archive and of matching a clip.

#include "archive/DRS.h"
#include "bench/Paired.h"
#include "identify/Identifying.h"
#include "identify/Listening.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/GameSounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

using namespace fixtures;

namespace {

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096 / double(MiB);
}

// The recording of the `n`th clip. Its damage is drawn, not taken from `n`, so that every kind of
// damage meets every kind of sound: the sounds' kinds follow their index too.
Recording damage(int n, double length, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    Recording how;
    const double wanted = 0.5 + 1.5 * unit(random);
    how.seconds = wanted < length ? wanted : 0;
    how.from = how.seconds > 0 ? unit(random) * (length - how.seconds) : 0;
    how.speed = 0.95 + 0.1 * unit(random);
    how.phone = unit(random) < 0.5;
    how.noisy = true;
    how.noiseDb = unit(random) < 0.5 ? 0 : 10;
    how.echo = unit(random) < 1.0 / 3;
    how.before = 0.3 * unit(random);
    how.after = 0.3 * unit(random);
    how.seed = unsigned(n + 1);
    return how;
}

HeardClip featuresOfSignal(const Signal& signal, const std::string& folder)
{
    const std::vector<std::uint8_t> image = audioImage(signal, Pcm16, folder);
    return hearClip(*listenTo(image.data(), image.size()));
}

// The archive of 144 game-like sounds, and 40 sounds of the same kinds that it does not hold.
struct GameArchive {
    GameArchive()
    {
        std::vector<Bytes> entries;
        for (const Signal& sound : sounds)
            entries.push_back(audioImage(sound, Pcm16, folder));
        writeFile(dir.file("game.drs"), makeDrs(entries));
        archive.OpenReadOnly(dir.file("game.drs"));
    }
    TempDir dir;
    std::string folder = dir.path().string();
    std::vector<Signal> sounds = gameSounds(folder), others = gameSounds(folder, true);
    TDRSObject archive;
};

void IdentifyRates(benchmark::State& state)
{
    const GameArchive game;
    const std::string& folder = game.folder;
    std::mt19937 random(7);
    std::vector<std::pair<int, HeardClip>> clips;
    for (int i = 0; i < DRSEntryCount; ++i) {
        const Signal& sound = game.sounds[std::size_t(i)];
        const Recording how = damage(i, double(sound.frames()) / sound.rate, random);
        clips.emplace_back(i, featuresOfSignal(recordingOf(sound, how, folder), folder));
    }
    std::vector<HeardClip> unknown;
    for (std::size_t i = 0; i < game.others.size(); ++i)
        unknown.push_back(featuresOfSignal(
            recordingOf(game.others[i], damage(int(i), double(game.others[i].frames()) / game.others[i].rate, random), folder), folder));
    const double before = residentMiB();
    double hearing = 0, matching = 0;
    int first = 0, sure = 0, sureWrong = 0, topThree = 0, rejected = 0, rounds = 0;
    for (auto _ : state) {
        std::vector<HeardEntry> heard;
        hearing += secondsOf([&] { heard = hearArchive(game.archive); });
        for (const auto& [index, clip] : clips) {
            std::vector<EntryHeard> ranked;
            matching += secondsOf([&] { ranked = rankEntries(heard, clip); });
            if (ranked.empty())
                continue;
            first += ranked.front().index == index;
            sure += ranked.front().index == index && ranked.front().sure;
            sureWrong += ranked.front().index != index && ranked.front().sure;
            for (std::size_t k = 0; k < 3 && k < ranked.size(); ++k)
                topThree += ranked[k].index == index;
        }
        for (const HeardClip& clip : unknown) {
            const std::vector<EntryHeard> ranked = rankEntries(heard, clip);
            rejected += ranked.empty() || !ranked.front().sure;
        }
        ++rounds;
        state.counters["memory_MiB"] = residentMiB() - before;
    }
    state.counters["first_share"] = double(first) / (rounds * double(clips.size()));
    state.counters["sure_share"] = double(sure) / (rounds * double(clips.size()));
    state.counters["sure_but_wrong"] = double(sureWrong) / rounds;
    state.counters["top3_share"] = double(topThree) / (rounds * double(clips.size()));
    state.counters["unknown_rejected_share"] = double(rejected) / (rounds * double(unknown.size()));
    state.counters["hear_archive_s"] = hearing / rounds;
    state.counters["match_clip_s"] = matching / (rounds * double(clips.size()));
}

// The recording of ten entries one after another with other sound between them; which entries,
// and which sounds between, are `shift` on from the first recording's. Each entry with where it
// starts.
std::pair<HeardClip, std::vector<std::pair<int, double>>> tenEntriesAlong(const GameArchive& game, int shift)
{
    Signal recording {16000, 1, {}};
    std::vector<std::pair<int, double>> played;
    for (int k = 0; k < 10; ++k) {
        const int index = (k * 37 + 5 + shift) % DRSEntryCount;
        Recording how;
        how.phone = true;
        how.noisy = true;
        how.noiseDb = 10;
        how.speed = 1.02;
        const Signal between = recordingOf(game.others[std::size_t(k + shift) % game.others.size()], how, game.folder),
                     entry = recordingOf(game.sounds[std::size_t(index)], how, game.folder);
        recording.samples.insert(recording.samples.end(), between.samples.begin(), between.samples.end());
        played.emplace_back(index, double(recording.samples.size()) / 16000);
        recording.samples.insert(recording.samples.end(), entry.samples.begin(), entry.samples.end());
    }
    return {featuresOfSignal(recording, game.folder), played};
}

// Ten recordings of ten entries each: how many entries are found within 0.1 s of where they start,
// and how many entries are heard where none of them was played.
void IdentifyAlong(benchmark::State& state)
{
    const GameArchive game;
    const std::vector<HeardEntry> heard = hearArchive(game.archive);
    int found = 0, foundInFirst = 0, wrong = 0;
    double worst = 0;
    for (auto _ : state) {
        for (int shift = 0; shift < 10; ++shift) {
            const auto [recording, played] = tenEntriesAlong(game, shift);
            for (const EntryHeard& heardEntry : everyEntryHeard(heard, recording)) {
                const auto start = std::find_if(played.begin(), played.end(), [&](const std::pair<int, double>& entry) {
                    return heardEntry.index == entry.first && std::fabs(heardEntry.at - entry.second) <= 0.1;
                });
                if (start == played.end()) {
                    ++wrong;
                    continue;
                }
                ++found;
                foundInFirst += shift == 0;
                worst = std::max(worst, std::fabs(heardEntry.at - start->second));
            }
        }
    }
    state.counters["found_within_0.1s_of_100"] = found;
    state.counters["found_in_first_of_10"] = foundInFirst;
    state.counters["heard_wrongly"] = wrong;
    state.counters["worst_offset_s"] = worst;
}

} // namespace

BENCHMARK(IdentifyRates)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(IdentifyAlong)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
