#include "sound/WAVStream.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <chrono>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace fixtures;

namespace {

// SDL's disk driver writes what it plays to a file: the captured bytes are the samples played.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    void TearDown() override { ::unsetenv("SDL_AUDIODRIVER"); }

    TempDir dir;
    std::string capture = dir.file("played.raw");
};

TEST_F(PlayTest, PlaysTheEntrysSamplesThroughTheAudioDevice)
{
    for (std::uint16_t channels : {1, 2}) {
        WavSpec spec {.sampleRate = 22050, .channels = channels};
        for (int i = 0; i < 3000 * channels; ++i) {
            spec.samples.push_back(static_cast<std::uint8_t>(1 + i % 200));
            spec.samples.push_back(static_cast<std::uint8_t>(i >> 3));
        }
        Bytes wav = makeWav(spec);
        TWAVStream entry(wav.data(), static_cast<std::int32_t>(wav.size()), "0");
        entry.Play();

        // The device may play silence before the sound starts and after it ends, to fill its buffers.
        Bytes played = readFile(capture);
        auto sound = std::find_if(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; });
        ASSERT_GE(played.end() - sound, static_cast<std::ptrdiff_t>(spec.samples.size()));
        EXPECT_EQ((sound - played.begin()) % (2 * channels), 0);
        EXPECT_TRUE(std::equal(spec.samples.begin(), spec.samples.end(), sound));
        EXPECT_TRUE(std::all_of(sound + static_cast<std::ptrdiff_t>(spec.samples.size()), played.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

// A play blocks until its sound has played, waiting for the device rather than asking it again
// and again: the caller's thread sleeps through the sound, whatever its length.
TEST_F(PlayTest, APlayWaitsForItsSoundWithoutPolling)
{
    // SDL's dummy driver takes its samples at the pace a sound card would.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Bytes wav = makeToneWav(8000, 1, 8000); // 1 s
    TWAVStream entry(wav.data(), static_cast<std::int32_t>(wav.size()), "0");
    entry.Play(); // the device is open from now on
    rusage before {}, after {};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(entry.Play(), "");
    const std::chrono::duration<double> played = std::chrono::steady_clock::now() - start;
    ::getrusage(RUSAGE_THREAD, &after);
    EXPECT_GE(played.count(), 1.0) << "it blocks until the sound has played";
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20) << "times the caller's thread woke meanwhile";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(PlayTest, BytesThatCannotBePlayedOrNoDevicePlayNothingAndReturn)
{
    Bytes notAWav = {'R', 'I', 'F', 'F', 9, 9, 9, 9, 'J', 'U', 'N', 'K'};
    TWAVStream junk(notAWav.data(), static_cast<std::int32_t>(notAWav.size()), "0");
    EXPECT_TRUE(junk.Play().starts_with("unplayable WAV image: ")) << "the caller is told why";
    EXPECT_FALSE(std::filesystem::exists(capture));

    // The audio subsystem stays up once started, so a process of its own stops it and tries a
    // driver that does not exist.
    int status = runInChild([&] {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        Bytes wav = makeToneWav(8000, 1, 100);
        TWAVStream entry(wav.data(), static_cast<std::int32_t>(wav.size()), "1");
        const std::string whyNot = entry.Play();
        return std::filesystem::exists(capture) ? 1 : whyNot == "no audio: Audio target 'no-such-driver' not available" ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

// Once sound has played, a logout, `kill`, `timeout` or Ctrl+C must still end the process.
TEST_F(PlayTest, AProcessThatHasPlayedASoundStillEndsOnSigtermAndSigint)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        int status = childWaitStatus([signal] {
            SDL_QuitSubSystem(SDL_INIT_AUDIO); // start the audio anew, as a fresh process would
            Bytes wav = makeToneWav(8000, 1, 80);
            TWAVStream entry(wav.data(), static_cast<std::int32_t>(wav.size()), "0");
            entry.Play();
            ::raise(signal);
            return 0;
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
    }
}

} // namespace
