// zumel-cli play on SDL's dummy and disk drivers: the disk driver writes what it plays to a file,
// so the samples played can be compared with the entry's.

#include "sound/WAVInfo.h"
#include "tests/cli/CliFixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class PlayCommandTest : public CliFixture {
protected:
    std::function<void()> driver(const char* name)
    {
        return [name, capture = capture] {
            ::setenv("SDL_AUDIODRIVER", name, 1);
            ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
            ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        };
    }
    // What the disk driver played, without the silence it may play before the sound.
    Bytes played() const
    {
        Bytes bytes = readFile(capture);
        bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }));
        return bytes;
    }
    static Bytes samplesOf(const Bytes& wav)
    {
        const WAVInfo info = inspectWAV(wav.data(), wav.size());
        return Bytes(wav.begin() + static_cast<std::ptrdiff_t>(info.dataOffset),
                     wav.begin() + static_cast<std::ptrdiff_t>(info.dataOffset + info.dataSize));
    }
    static bool startsWith(const Bytes& bytes, const Bytes& start)
    {
        return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
    }
    // 0.1 s at 22050 Hz mono whose first sample is not silence, so that it shows where it starts.
    static Bytes audible(std::uint8_t seed)
    {
        WavSpec spec {.sampleRate = 22050};
        for (int i = 0; i < 2205; ++i) {
            spec.samples.push_back(static_cast<std::uint8_t>(seed + i % 200));
            spec.samples.push_back(static_cast<std::uint8_t>(i >> 3));
        }
        return makeWav(spec);
    }
    std::string capture = dir.file("played.raw");
};

TEST_F(PlayCommandTest, PlaysTheEntriesSamplesOneAfterAnother)
{
    entries[5] = audible(1);
    entries[9] = audible(100);
    write("sounds.drs", makeDrs(entries));
    CliResult one = run({"play", archive, "5"}, driver("disk"));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(startsWith(played(), samplesOf(entries[5])));

    // One device plays one sound after another: the disk driver's file holds both, in order.
    CliResult two = run({"play", archive, "5", "009"}, driver("disk"));
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, "playing 005 (0.100 s)\nplaying 009 (0.100 s)\n");
    const Bytes both = played(), first = samplesOf(entries[5]), second = samplesOf(entries[9]);
    const auto fifth = std::search(both.begin(), both.end(), first.begin(), first.end());
    EXPECT_EQ(fifth, both.begin());
    EXPECT_NE(std::search(fifth + static_cast<std::ptrdiff_t>(first.size()), both.end(), second.begin(), second.end()),
              both.end());

    EXPECT_EQ(run({"play", archive, "0", "143"}, driver("dummy")).status, 0);
}

// A data chunk that claims a day holds a tenth of a second: what plays is announced.
TEST_F(PlayCommandTest, AnnouncesTheLengthThatPlaysNotTheOneTheHeaderClaims)
{
    Bytes claimed = makeWav({.sampleRate = 8000, .samples = Bytes(1600, 7)});
    const std::uint32_t day = 8000 * 2 * 86400;
    std::memcpy(claimed.data() + 40, &day, sizeof day); // the data chunk's length, after "data"
    entries[0] = claimed;
    write("sounds.drs", makeDrs(entries));
    CliResult result = run({"play", archive, "0"}, driver("dummy"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "playing 000 (0.100 s)\n");
}

TEST_F(PlayCommandTest, PlaysAnAudioFileAsConvertWouldStoreIt)
{
    const std::string source = write("door.wav", makeToneWav(44100, 2, 2000));
    const std::string converted = dir.file("converted.wav");
    ASSERT_EQ(run({"convert", source, converted, "--like", archive + ":2"}).status, 0);
    CliResult result = run({"play", source, "--like", archive + ":2"}, driver("disk"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(startsWith(played(), samplesOf(readFile(converted))));
}

TEST_F(PlayCommandTest, NoAudioDeviceOrABadCommandLineIsAClearError)
{
    CliResult result = run({"play", archive, "0"}, driver("no-such-driver"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "playing 000 (0.001 s)\n");
    EXPECT_EQ(result.err, "zumel-cli: cannot play 000: no audio: Audio target 'no-such-driver' not available\n");

    // No sound card: alsa-lib's own words stay off the terminal, ours say why.
    const std::string noCard = write("asound.conf", Bytes {});
    writeFile(noCard, [] {
        const std::string config = "pcm.!default { type hw card \"nosuchcard\" }\n";
        return Bytes(config.begin(), config.end());
    }());
    CliResult silent = run({"play", archive, "0"}, [noCard] {
        ::setenv("SDL_AUDIODRIVER", "alsa", 1);
        ::setenv("ALSA_CONFIG_PATH", noCard.c_str(), 1);
    });
    EXPECT_EQ(silent.status, 1);
    EXPECT_TRUE(silent.err.starts_with("zumel-cli: cannot play 000: no audio")) << silent.err;
    EXPECT_EQ(silent.err.find("ALSA lib"), std::string::npos) << silent.err;
    EXPECT_EQ(std::count(silent.err.begin(), silent.err.end(), '\n'), 1) << silent.err;

    const FailureCase cases[] = {
        {{"play", archive, "144"}, 2, "zumel-cli: play: \"144\" is not an entry number from 0 to 143\n"},
        {{"play", archive, "3", "144", "x", "5"}, 2, "zumel-cli: play: \"144\" and \"x\" are not entry numbers from 0 to 143\n"},
        {{"play", archive, "1", "--rate", "8000"}, 2,
         "zumel-cli: play: --like, --rate, --channels and --bits go with an audio file, not with an archive's entries\n"},
        {{"play"}, 2, "zumel-cli: play: SOUND is missing: play takes SOUND...\n"},
        {{"play", archive}, 2,
         "zumel-cli: play: an archive's entries are played by their numbers: play " + archive + " INDEX...\n"},
    };
    expectFailures(cases);

    // More channels than the sound output plays: the reason is the count, not a missing device.
    entries[7] = makeToneWav(8000, 65, 50);
    write("sounds.drs", makeDrs(entries));
    CliResult wide = run({"play", archive, "7"}, driver("dummy"));
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.err, "zumel-cli: cannot play 007: it has 65 channels; the sound output plays 1 to 8\n");
}

// A long sound is stopped at once by Ctrl+C or SIGTERM, with the status a shell expects.
TEST_F(PlayCommandTest, SigintAndSigtermStopTheSoundAtOnce)
{
    entries[0] = makeToneWav(8000, 1, 8000 * 30); // 30 seconds
    write("sounds.drs", makeDrs(entries));
    for (auto [signal, status] : {std::pair {SIGINT, 130}, std::pair {SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::execl(zumelCli().c_str(), zumelCli().c_str(), "play", archive.c_str(), "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // Once it says it plays, the sound has begun.
        std::string said;
        char byte;
        while (said.find('\n') == std::string::npos && ::read(out[0], &byte, 1) == 1)
            said += byte;
        EXPECT_EQ(said, "playing 000 (30.000 s)\n");
        ::kill(child, signal);
        int waited = 0;
        ASSERT_EQ(::waitpid(child, &waited, 0), child);
        ::close(out[0]);
        EXPECT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == status) << "wait status " << waited;
    }
}

} // namespace
