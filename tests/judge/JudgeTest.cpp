// The judge in process, on tables of sounds made here and by sox: clipping found wherever it is
// and never in a clean sound, a DC offset measured while a sound sounds, silence found at whatever
// level it rests, and the flags a team allows set apart.

#include "judge/Judge.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <set>

using namespace fixtures;

namespace {

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class JudgeTest : public testing::Test {
protected:
    Bytes image(const Signal& signal, int format = Pcm16) { return audioImage(signal, format, dir.path()); }

    // The flags of one sound judged against a median of `median` LUFS, by their JSON names.
    std::set<std::string> flagsOf(const Bytes& wav, double median, const JudgingRules& rules = {})
    {
        EntryReport entry {.index = 0, .bytes = wav.data(), .size = wav.size(),
                           .wav = inspectWAV(wav.data(), wav.size()),
                           .measures = measureSound(wav.data(), wav.size(), 0, false)};
        judgeEntry(entry, {median}, rules);
        std::set<std::string> names;
        for (const AudioFlag& flag : entry.flags)
            names.insert(flagName(flag.kind));
        return names;
    }
    std::set<std::string> flagsOf(const Signal& signal, double median = -20) { return flagsOf(image(signal), median); }
    bool clipped(const Signal& signal)
    {
        const std::set<std::string> flags = flagsOf(signal, loudness(signal));
        return flags.contains("clipping") || flags.contains("clipped-below-full-scale");
    }
    Signal sox(const Signal& signal, const std::string& arguments) { return soxed(signal, arguments, dir.path()); }
    Signal spoken(const std::string& words = "The castle gate opens slowly, and the guards step aside.")
    {
        return speech(words, dir.path().string());
    }

    TempDir dir;
};

// Speech and tones clipped by sox's gain, then lowered with dither and without, and resampled:
// each is flagged, at full scale or below it.
TEST_F(JudgeTest, ClippingIsFoundWhereverItIs)
{
    const Signal speech = spoken(), tone = sine(22050, 1, 0.5, 440, 0.7);
    const std::string afterwards[] = {
        "{out} gain -6",           // lowered, with the dither sox adds
        "-D {out} gain -6",        // lowered without dither
        "{out} gain -6 rate 16000", // lowered and resampled
        "-r 44100 {out} gain -3",  // resampled up
        "-r 11025 {out} gain -6",  // resampled down
        "-b 8 {out} gain -6",      // lowered to 8 bits
    };
    for (const auto& [name, source] : {std::pair {"speech", &speech}, std::pair {"tone", &tone}})
        for (const char* gain : {"{out} gain 6", "{out} gain 12"}) {
            const Signal clip = sox(*source, gain);
            EXPECT_TRUE(clipped(clip)) << name << ", " << gain;
            for (const std::string& then : afterwards)
                EXPECT_TRUE(clipped(sox(clip, then))) << name << ", " << gain << ", then " << then;
        }
}

// A clean sine of any pitch and level, with dither or without, speech of any level, resampled or
// at 8 bits, and noise are never called clipped.
TEST_F(JudgeTest, ACleanSoundIsNeverCalledClipped)
{
    for (double level : {0.001, 0.003, 0.01, 0.05, 0.2, 0.5, 0.95})
        for (int pitch : {30, 50, 440, 3000}) {
            const Signal tone = sine(22050, 1, 0.5, pitch, level);
            EXPECT_FALSE(clipped(tone)) << pitch << " Hz at " << level << ", dithered";
            EXPECT_FALSE(clipped(sox(tone, "-D {out}"))) << pitch << " Hz at " << level << ", undithered";
        }
    const Signal speech = spoken();
    for (double level : {0.001, 0.01, 0.1, 0.5, 0.95}) {
        const std::string volume = " vol " + std::to_string(level);
        EXPECT_FALSE(clipped(sox(speech, "{out}" + volume))) << "speech at " << level;
        EXPECT_FALSE(clipped(sox(speech, "{out}" + volume + " rate 44100"))) << "speech at 44100 Hz, " << level;
        EXPECT_FALSE(clipped(sox(speech, "-b 8 {out}" + volume))) << "speech in 8 bits, " << level;
    }
    // Noise of sox's repeatable seed, in three lengths: sox's brown noise reaches its generator's
    // limit in every take, and with a seed of its own now and then dwells there, which is clipping.
    for (const char* noise : {"whitenoise", "pinknoise", "brownnoise"})
        for (const char* seconds : {"3", "2.5", "2"})
            EXPECT_FALSE(clipped(sox({}, std::string("-R -r 22050 -b 16 {out} synth ") + seconds + " " + noise + " vol 0.9")))
                << noise << ", " << seconds << " s";
}

// Silence is silence at whatever level it rests, and the offset of a sound is its offset while it
// sounds; a short click's mean is its shape, no offset.
TEST_F(JudgeTest, AnOffsetIsMeasuredWhileTheSoundSounds)
{
    const Signal tone = sine(22050, 1, 0.5, 440, 0.3);
    const double level = loudness(tone);
    Signal click = sine(22050, 1, 0.5, 0, 0), clickFirst = padded(tone, 1.5, 0);
    for (std::size_t i = 0; i < 6; ++i)
        click.samples[5000 + i] = clickFirst.samples[i + 10] = 0.5f;
    // Resampled, a file that starts off zero rings for a moment before it rests.
    const Signal resampled = sox(offsetBy(padded(tone, 1.5, 1.5), 0.2f), "-r 44100 {out}");
    const std::pair<const char*, std::pair<Signal, std::set<std::string>>> cases[] = {
        {"a late start, then an offset", {padded(offsetBy(tone, 0.2f), 1.5, 0), {"leading-silence", "dc-offset"}}},
        {"a late start on an offset", {offsetBy(padded(tone, 1.5, 0), 0.2f), {"leading-silence", "dc-offset"}}},
        {"an offset alone", {offsetBy(tone, 0.05f), {"dc-offset"}}},
        {"a tone between silences, all off centre", {offsetBy(padded(tone, 0.5, 1.5), 0.1f),
                                                     {"leading-silence", "trailing-silence", "dc-offset"}}},
        {"silence at an offset", {offsetBy(sine(22050, 1, 0.5, 0, 0), 0.2f), {"silent"}}},
        {"a short click", {click, {"leading-silence", "loudness"}}},
        {"a click, then silence, then the sound", {clickFirst, {}}},
        {"a late start on an offset, resampled", {resampled, {"leading-silence", "trailing-silence", "dc-offset"}}},
    };
    for (const auto& [name, sound] : cases)
        EXPECT_EQ(flagsOf(sound.first, level), sound.second) << name;

    const Bytes lateStart = image(padded(offsetBy(tone, 0.2f), 1.5, 0));
    const std::optional<SoundMeasures> late = measureSound(lateStart.data(), lateStart.size(), 0);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->dcOffset, 0.2, 0.001) << "the offset while it sounds, not over its silence";
    EXPECT_NEAR(late->leadingSilence, 1.5, 0.001);
}

// A flag the team allows an entry counts for nothing, and the length ratio is the team's too.
TEST_F(JudgeTest, AllowedFlagsAndTheLengthRatioAreTheTeams)
{
    const Bytes jingle = image(sine(22050, 1, 3.0, 440, 0.3));
    EntryReport entry {.index = 17, .bytes = jingle.data(), .size = jingle.size(),
                       .wav = inspectWAV(jingle.data(), jingle.size()),
                       .measures = measureSound(jingle.data(), jingle.size(), 0, false)};
    const JudgedAgainst chime {std::nullopt, entry.loudness(), 1.0, true};
    JudgingRules rules;
    judgeEntry(entry, chime, rules);
    ASSERT_EQ(entry.flags.size(), 1u);
    EXPECT_EQ(entry.flags[0].kind, FlagKind::Length);
    rules.lengthRatio = 4;
    judgeEntry(entry, chime, rules);
    EXPECT_TRUE(entry.flags.empty()) << "three times as long is within a ratio of 4";
    rules.lengthRatio = 2;
    rules.allowed = {{17, FlagKind::Length}};
    judgeEntry(entry, chime, rules);
    EXPECT_TRUE(entry.flags.empty());
    ASSERT_EQ(entry.allowed.size(), 1u);
    EXPECT_EQ(entry.allowed[0].kind, FlagKind::Length);
}

} // namespace
