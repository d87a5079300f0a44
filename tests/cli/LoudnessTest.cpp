// --match-loudness: a new sound gets the loudness of the entry it replaces, measured again here
// with libebur128 on real speech (espeak-ng) and on tones.

#include "tests/fixtures/Audio.h"
#include "tests/cli/CliFixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The median of an even count of figures.
double medianOf(std::vector<double> all)
{
    std::sort(all.begin(), all.end());
    return (all[all.size() / 2 - 1] + all[all.size() / 2]) / 2;
}

class LoudnessTest : public CliFixture {
protected:
    // The signal as a 16-bit PCM WAV image, as an entry holds it.
    Bytes entryOf(const Signal& signal) { return audioImage(signal, SF_FORMAT_WAV | SF_FORMAT_PCM_16, dir.path()); }
    Signal entrySignal(const Bytes& image) { return readAudioImage(image, dir.path()); }
};

TEST_F(LoudnessTest, ANewSoundTakesTheLoudnessOfTheEntryItReplaces)
{
    const Signal spoken = speech("The castle gate opens slowly, and the guards step aside.", dir.path().string());
    ASSERT_GT(spoken.frames(), 0u);
    entries[2] = entryOf(sine(22050, 1, 1.5, 440, 0.05));             // a quiet tone
    entries[3] = entryOf(scaled(spoken, 0.1f));                       // quiet speech
    entries[4] = entryOf(sine(22050, 1, 0.2, 660, 0.1));              // short: over its whole length
    write("sounds.drs", makeDrs(entries));
    const std::string speechFile = dir.file("speech.wav"), toneFile = dir.file("tone.wav"), shortFile = dir.file("short.wav");
    writeAudio(speechFile, spoken, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(toneFile, sine(48000, 2, 2.0, 1000, 0.8), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(shortFile, sine(44100, 1, 0.3, 500, 0.7), SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    struct Case {
        const char* name;
        std::string source;
        int index;
    };
    const Case cases[] = {
        {"speech at a quiet tone's loudness", speechFile, 2},
        {"a tone at quiet speech's loudness", toneFile, 3},
        {"a short tone at a short tone's loudness", shortFile, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file("matched.wav");
        CliResult result = run({"convert", c.source, out, "--like", archive + ":" + std::to_string(c.index),
                                "--match-loudness", "--force"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const Signal target = entrySignal(entries[static_cast<std::size_t>(c.index)]), matched = readAudio(out);
        const Signal source = readAudio(c.source);
        EXPECT_NEAR(loudness(matched), loudness(target), 0.5);
        EXPECT_LT(loudness(matched), loudness(source) - 6) << "a loud source comes out quieter";
    }

    // Replace and import match the entry they replace in the same way.
    const std::string copy = dir.file("copy.drs");
    CliResult replaced = run({"replace", archive, "2", speechFile, "--convert", "--match-loudness", "-o", copy});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NEAR(integratedLoudness(entrySignal(entryBytes(readFile(copy), 2))), integratedLoudness(entrySignal(entries[2])), 0.5);
}

// Speech brought up to a loud tone's loudness would pass -1 dBFS at its peaks: it stops short of
// the match, says by how much, and keeps its true peak at -1 dBFS.
TEST_F(LoudnessTest, TheGainStopsWhereTheTruePeakWouldPassMinusOneDecibel)
{
    const Signal spoken = speech("Attack at dawn.", dir.path().string());
    entries[5] = entryOf(sine(22050, 1, 1.5, 440, 0.9));
    write("sounds.drs", makeDrs(entries));
    const std::string source = dir.file("speech.wav"), out = dir.file("matched.wav");
    writeAudio(source, scaled(spoken, 0.2f), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    CliResult result = run({"convert", source, out, "--like", archive + ":5", "--match-loudness"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("warning: " + source + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" LU quieter than entry 005 of " + archive + ": more gain would take its true peak over -1 dBFS\n"),
              std::string::npos) << result.err;
    const Signal matched = readAudio(out);
    EXPECT_LE(truePeakDecibels(matched), -1.0 + 0.1);
    EXPECT_GT(truePeakDecibels(matched), -1.0 - 0.5) << "it is as loud as the limit allows";
}

// Every form of --loudness-target in every command that brings a sound to a loudness, with fix
// also against a base: the sound comes out as loud as the target, measured again here.
TEST_F(LoudnessTest, EveryTargetWorksInEveryCommand)
{
    // Tones a little apart in level, so that the median is no entry's own; another archive louder.
    std::vector<Bytes> other(entries.size());
    std::vector<double> levels;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Signal tone = sine(22050, 1, 0.5, 200 + 10 * double(i), 0.02 + 0.0004 * double(i));
        entries[i] = entryOf(tone);
        other[i] = entryOf(scaled(tone, 4));
        levels.push_back(loudness(tone));
    }
    write("sounds.drs", makeDrs(entries));
    const std::string otherArchive = write("other.drs", makeDrs(other));
    const std::string loud = dir.file("loud.wav"), folder = dir.file("new");
    const Signal source = sine(22050, 1, 0.5, 700, 0.5);
    writeAudio(loud, source, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    fs::create_directory(folder);
    writeAudio(folder + "/005.wav", source, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // fix works on an archive that holds the loud sound as it is, with the original as its base.
    std::vector<Bytes> withLoud = entries;
    withLoud[5] = entryOf(source);
    const std::string modded = write("modded.drs", makeDrs(withLoud));
    std::vector<double> moddedLevels = levels;
    moddedLevels[5] = loudness(source);
    const double of5 = levels[5], median = medianOf(levels), moddedMedian = medianOf(moddedLevels);
    const double other5 = loudness(entrySignal(other[5])), other9 = loudness(entrySignal(other[9]));
    const std::string out = dir.file("out.drs"), wav = dir.file("out.wav");

    struct Case {
        std::vector<std::string> args; // the command line, to which --loudness-target and the form are added
        std::string target;            // the form
        double expected;               // LUFS
        bool toWav;                    // the result is out.wav, else entry 005 of out.drs
    };
    std::vector<Case> cases;
    const std::vector<std::string> replace = {"replace", archive, "5", loud, "--convert", "--match-loudness", "-o", out};
    const std::vector<std::string> import = {"import", archive, folder, "--convert", "--match-loudness", "-o", out};
    const std::vector<std::string> convert = {"convert", loud, wav, "--like", archive + ":5", "--match-loudness", "--force"};
    const std::vector<std::string> fix = {"fix", modded, "5", "--loudness", "-o", out};
    std::vector<std::string> fixAgainst = fix;
    fixAgainst.insert(fixAgainst.end(), {"--against", archive});
    for (const auto& [command, toWav, med] : {std::tuple {replace, false, median}, std::tuple {import, false, median},
                                              std::tuple {convert, true, median}, std::tuple {fix, false, moddedMedian},
                                              std::tuple {fixAgainst, false, moddedMedian}}) {
        if (command != fix)
            cases.push_back({command, "replaced", of5, toWav});
        cases.push_back({command, "median", med, toWav});
        cases.push_back({command, otherArchive, other5, toWav});
        cases.push_back({command, otherArchive + ":9", other9, toWav});
        cases.push_back({command, "-20", -20.0, toWav});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--loudness-target", c.target});
        SCOPED_TRACE(testing::PrintToString(args));
        fs::remove(out);
        const CliResult result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const Signal made = c.toWav ? readAudio(wav) : entrySignal(entryBytes(readFile(out), 5));
        EXPECT_NEAR(loudness(made), c.expected, 0.2);
    }
    CliResult replaced = run({"fix", modded, "5", "--loudness", "--loudness-target", "replaced", "-o", out});
    EXPECT_EQ(replaced.status, 2) << "without a base nothing is replaced";
}

TEST_F(LoudnessTest, MatchingNeedsTheEntryItMatches)
{
    std::string wav = write("new.wav", makeToneWav(22050, 1, 100));
    const FailureCase cases[] = {
        {{"replace", archive, "2", wav, "--match-loudness"}, 2, "zumel-cli: replace: --match-loudness needs --convert\n"},
        {{"convert", wav, dir.file("x.wav"), "--rate", "8000", "--channels", "1", "--bits", "16", "--match-loudness"}, 2,
         "zumel-cli: convert: --match-loudness needs --like\n"},
    };
    expectFailures(cases);
}

} // namespace
