// identify driven as a library, on an archive of game-like sounds made here (words of espeak-ng in
// four voices, effects of sox): what must never fail. An exact excerpt of an entry, or the whole
// of it amid silence, is that entry first; a tremolo and a short bell under noise, and part of a
// word amid other sound, are among the first three; sweeps along a recording are heard where they
// start; a stretch of a recording whose best entry is rivalled goes to none; silence and digital
// zeros are no entry. How often the harder recordings are found, and entries along a longer one,
// is the benchmark's to measure.

#include "identify/Identifying.h"
#include "identify/Listening.h"
#include "identify/Matching.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/GameSounds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace fixtures;

namespace {

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Hearing an archive at nine speeds and matching clips at every place is minutes of work under the
// sanitizers; there the fuzzer of identify drives the same code on short clips.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
constexpr bool Sanitized = __has_feature(address_sanitizer);
#else
constexpr bool Sanitized = false;
#endif

class IdentifyTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (Sanitized)
            GTEST_SKIP() << "minutes of work under the sanitizers: the fuzzer of identify runs there";
    }
    static void SetUpTestSuite()
    {
        if (Sanitized)
            return;
        folder = new TempDir;
        sounds = new std::vector<Signal>(gameSounds(folder->path().string()));
        std::vector<Bytes> entries;
        for (const Signal& sound : *sounds)
            entries.push_back(audioImage(sound, Pcm16, folder->path().string()));
        writeFile(folder->file("game.drs"), makeDrs(entries));
        archive = new TDRSObject;
        archive->OpenReadOnly(folder->file("game.drs"));
        heard = new std::vector<HeardEntry>(hearArchive(*archive));
    }
    static void TearDownTestSuite()
    {
        delete heard;
        delete archive;
        delete sounds;
        delete folder;
    }
    static HeardClip clipOf(const Signal& signal)
    {
        const std::vector<std::uint8_t> image = audioImage(signal, Pcm16, folder->path().string());
        return hearClip(*listenTo(image.data(), image.size()));
    }
    // The recording of `sound`, made as `how` says, has the entry `index` among its first three.
    static void expectAmongTheFirstThree(const Signal& sound, const Recording& how, int index)
    {
        const std::vector<EntryHeard> ranked = rankEntries(*heard, clipOf(recordingOf(sound, how, folder->path().string())));
        const auto found = std::find_if(ranked.begin(), ranked.end(), [&](const EntryHeard& entry) { return entry.index == index; });
        EXPECT_LT(found - ranked.begin(), 3) << "first: " << ranked.front().index << ", " << ranked.front().score;
    }
    // The part of `signal` from `from` seconds, `seconds` long.
    static Signal excerpt(const Signal& signal, double from, double seconds)
    {
        Signal part {signal.rate, signal.channels, {}};
        const auto start = std::size_t(from * signal.rate), length = std::size_t(seconds * signal.rate);
        part.samples.assign(signal.samples.begin() + std::ptrdiff_t(start),
                            signal.samples.begin() + std::ptrdiff_t(std::min(signal.samples.size(), start + length)));
        return part;
    }

    static TempDir* folder;
    static std::vector<Signal>* sounds;
    static TDRSObject* archive;
    static std::vector<HeardEntry>* heard;
};

TempDir* IdentifyTest::folder = nullptr;
std::vector<Signal>* IdentifyTest::sounds = nullptr;
TDRSObject* IdentifyTest::archive = nullptr;
std::vector<HeardEntry>* IdentifyTest::heard = nullptr;

// Entries of every kind, each as an excerpt from its middle and whole amid silence, are that entry
// first; a word, which does not repeat itself, is placed where it starts. (The benchmark asks it of
// every entry; here a sanitized build must finish too.)
TEST_F(IdentifyTest, AnExactExcerptOrTheWholeEntryAmidSilenceIsThatEntryFirst)
{
    int sure = 0;
    for (int index = 0; index < DRSEntryCount; index += 7) {
        SCOPED_TRACE("entry " + std::to_string(index));
        const Signal& sound = (*sounds)[std::size_t(index)];
        const double length = double(sound.frames()) / sound.rate;
        const Signal middle = length > 0.8 ? excerpt(sound, 0.1, std::min(1.0, length - 0.2)) : sound;
        const Signal amid = padded(sound, 0.7, 0.4);
        for (const Signal* clip : {&middle, &amid}) {
            const std::vector<EntryHeard> ranked = rankEntries(*heard, clipOf(*clip));
            ASSERT_FALSE(ranked.empty());
            EXPECT_EQ(ranked.front().index, index) << ranked.front().score << " against " << ranked[1].score;
            sure += ranked.front().sure;
            if (clip == &amid && index < 96) {
                EXPECT_NEAR(ranked.front().at, 0.7, 0.05);
            }
        }
    }
    RecordProperty("sure", sure);
}

// A sound whose spectrum keeps its shape while its loudness moves (a tremolo) is found under a
// phone's band and its noise, among the first three: the noise holds up the bands the sound leaves
// quiet, which must not move the bands it fills.
TEST_F(IdentifyTest, ATremoloIsFoundUnderNoise)
{
    for (int index = 100; index < DRSEntryCount; index += 6) {
        SCOPED_TRACE("entry " + std::to_string(index));
        Recording how;
        how.phone = true;
        how.noisy = true;
        how.noiseDb = 10;
        how.seed = unsigned(index);
        expectAmongTheFirstThree((*sounds)[std::size_t(index)], how, index);
    }
}

// A bell of 0.3 s dies away in a few frames of one or two bands: its pitch, where it stands out of
// the noise, tells it from the many sounds whose decay looks like its own. The shortest bells, under
// noise at 10 dB, are among the first three.
TEST_F(IdentifyTest, AShortBellIsFoundUnderNoiseByItsPitch)
{
    for (const int index : {105, 123, 141}) {
        SCOPED_TRACE("entry " + std::to_string(index));
        const Signal& bell = (*sounds)[std::size_t(index)];
        ASSERT_LT(bell.frames(), std::size_t(bell.rate * 0.31)) << "not one of the shortest bells";
        Recording how;
        how.before = how.after = 0.2;
        how.noisy = true;
        how.noiseDb = 10;
        how.seed = unsigned(index);
        expectAmongTheFirstThree(bell, how, index);
    }
}

// A recording holds part of an entry, with other sound around it: the middle of a word, amid a
// quarter second of silence each side, through a phone's band and under its noise, is among the
// first three, where the part and the entry each overhang the other.
TEST_F(IdentifyTest, PartOfAWordAmidOtherSoundIsFound)
{
    for (int index = 2; index < 96; index += 9) {
        SCOPED_TRACE("entry " + std::to_string(index));
        const Signal& word = (*sounds)[std::size_t(index)];
        const double length = double(word.frames()) / word.rate;
        Recording how;
        how.from = 0.15 * length;
        how.seconds = 0.7 * length;
        how.before = how.after = 0.25;
        how.phone = true;
        how.noisy = true;
        how.noiseDb = 10;
        how.seed = unsigned(index);
        expectAmongTheFirstThree(word, how, index);
    }
}

// A sweep passes through each band in a few frames and so scores little even where it lies whole
// and clear; along a recording, through a phone's band and under its noise, each of half a second
// or more is still heard where it starts, and nothing else is.
TEST_F(IdentifyTest, SweepsAlongARecordingAreHeardWhereTheyStart)
{
    Signal played {22050, 1, {}};
    std::vector<std::pair<int, double>> starts; // each sweep and where it starts, played as fast as made
    for (int index = 96; index < DRSEntryCount; index += 6) {
        const Signal& sweep = (*sounds)[std::size_t(index)];
        if (sweep.frames() < std::size_t(sweep.rate / 2))
            continue; // 0.3 s of a sweep under noise is for the benchmark to measure
        played = padded(played, 0, 0.6);
        starts.emplace_back(index, double(played.frames()) / played.rate);
        played.samples.insert(played.samples.end(), sweep.samples.begin(), sweep.samples.end());
    }
    Recording how;
    how.speed = 1.02;
    how.phone = true;
    how.noisy = true;
    how.noiseDb = 10;
    const std::vector<EntryHeard> found = everyEntryHeard(*heard, clipOf(recordingOf(played, how, folder->path().string())));
    for (const std::pair<int, double>& sweep : starts) {
        const double at = sweep.second / how.speed;
        const bool heardThere = std::any_of(found.begin(), found.end(), [&](const EntryHeard& entry) {
            return entry.index == sweep.first && std::fabs(entry.at - at) <= 0.1;
        });
        EXPECT_TRUE(heardThere) << "sweep " << sweep.first << " at " << at << " s";
    }
    EXPECT_EQ(found.size(), starts.size()) << "heard first: " << (found.empty() ? -1 : found.front().index);
}

// Along a recording, a stretch whose best entry has a rival nearly as good goes to neither: not to
// the rival, though nothing near it rivals that one in turn. Here the rival is the same word played
// 1% faster, and a third entry is another word.
TEST_F(IdentifyTest, AStretchWhoseBestEntryIsRivalledGoesToNone)
{
    const std::string where = folder->path().string();
    auto heardOf = [&](const Signal& sound, int index) {
        const std::vector<std::uint8_t> image = audioImage(sound, Pcm16, where);
        return hearEntry(index, image.data(), image.size());
    };
    const Signal& word = (*sounds)[3];
    const std::vector<HeardEntry> entries = {heardOf(word, 0), heardOf(soxed(word, "{out} speed 1.01", where), 1),
                                             heardOf((*sounds)[40], 2)};
    const HeardClip recording = clipOf(padded(word, 1.0, 1.0));
    const std::vector<EntryHeard> ranked = rankEntries(entries, recording);
    ASSERT_EQ(ranked.size(), 3u);
    ASSERT_EQ(ranked[0].index, 0);
    ASSERT_EQ(ranked[1].index, 1);
    ASSERT_LT(ranked[0].score, AlongRatio * ranked[1].score) << "the word's own entry is rivalled";
    for (const EntryHeard& heard : everyEntryHeard(entries, recording))
        EXPECT_NE(heard.index, 1) << "the rival heard at " << heard.at << " s, score " << heard.score;
}

TEST_F(IdentifyTest, SilenceAndDigitalZerosAreNoEntry)
{
    Signal zeros {22050, 1, std::vector<float>(22050 * 2, 0.0f)};
    Signal hiss = zeros; // a faint, steady noise: a quiet room
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    for (float& sample : hiss.samples)
        sample = noise(random);
    for (const Signal& clip : {zeros, hiss}) {
        SCOPED_TRACE(&clip == &zeros ? "zeros" : "hiss");
        const std::vector<EntryHeard> ranked = rankEntries(*heard, clipOf(clip));
        EXPECT_TRUE(ranked.empty() || !ranked.front().sure) << ranked.front().index << " " << ranked.front().score;
        for (const EntryHeard& found : everyEntryHeard(*heard, clipOf(clip)))
            ADD_FAILURE() << "heard " << found.index << " at " << found.at << " s, score " << found.score;
    }
}

} // namespace
