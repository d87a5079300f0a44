// The repairs in process, on a table of sounds with the flags the judge gives them before and
// after, each result measured again here apart from the code that made it: loudness by
// libebur128, the offset, the silences and the steps from the samples libsndfile reads back.

#include "convert/Repair.h"
#include "judge/Judge.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <set>

using namespace fixtures;

namespace {

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
// What every sound of the table is brought to, and judged against.
constexpr double Target = -14.0;
// A repaired sound's silences: the pad, and a millisecond for where a cut falls.
constexpr double Pad = 0.011;

// What fix asks of an entry it repairs: every repair, to the target, under the ceiling.
RepairRequest fixRequest()
{
    return {.loudness = Target, .ceiling = -1.0, .dc = true, .largestOffset = 0.001, .leadingSilence = TrimPad,
            .trailingSilence = TrimPad};
}

class RepairTest : public testing::Test {
protected:
    Bytes image(const Signal& signal, int format = Pcm16) { return audioImage(signal, format, dir.path()); }
    Signal signalOf(const Bytes& wav) { return readAudioImage(wav, dir.path()); }
    std::set<std::string> flagsOf(const Bytes& wav)
    {
        EntryReport entry {.index = 0, .bytes = wav.data(), .size = wav.size(),
                           .wav = inspectWAV(wav.data(), wav.size()),
                           .measures = measureSound(wav.data(), wav.size(), 0, false)};
        judgeEntry(entry, {Target}, {});
        std::set<std::string> names;
        for (const AudioFlag& flag : entry.flags)
            names.insert(flagName(flag.kind));
        return names;
    }
    TempDir dir;
};

// Where a repaired sound sounds, by the plainest rule: from the first sample to the last that
// departs from zero by more than twice the silence threshold.
std::pair<std::size_t, std::size_t> soundingFrames(const Signal& signal)
{
    const auto channels = std::size_t(signal.channels);
    std::size_t first = signal.frames(), last = 0;
    for (std::size_t i = 0; i < signal.samples.size(); ++i)
        if (std::fabs(signal.samples[i]) > 0.002f) {
            first = std::min(first, i / channels);
            last = i / channels;
        }
    return {first, last + 1};
}

struct Sound {
    const char* name;
    Signal signal;
    float ownStep; // the largest step of the sound itself, before any offset or silence
    std::set<std::string> before;
};

// Each sound with the faults that fix repairs comes out with none of them, as the judge and an
// independent measure agree, with no step larger than its own; a second repair changes nothing.
TEST_F(RepairTest, RepairsNeverMakeASoundWorse)
{
    const Signal tone = sine(22050, 1, 0.5, 440, 0.3), quiet = scaled(tone, 0.1f), faint = sine(22050, 1, 0.5, 440, 0.01);
    const float step = largestStep(tone, 1);
    const Sound sounds[] = {
        {"a late start, then an offset", padded(offsetBy(tone, 0.2f), 1.5, 0), step, {"leading-silence", "dc-offset"}},
        {"a late start on an offset", offsetBy(padded(tone, 1.5, 0), 0.2f), step, {"leading-silence", "dc-offset"}},
        {"a quiet late start on an offset", padded(offsetBy(quiet, 0.2f), 1.5, 0), step / 10,
         {"leading-silence", "dc-offset", "loudness"}},
        {"an offset alone", offsetBy(tone, 0.05f), step, {"dc-offset"}},
        {"a tone between silences, all off centre", offsetBy(padded(tone, 0.5, 1.5), 0.1f), step,
         {"leading-silence", "trailing-silence", "dc-offset"}},
        {"a faint tone with a small offset", offsetBy(faint, 0.003f), largestStep(faint, 1), {"loudness"}},
    };
    for (const Sound& sound : sounds) {
        SCOPED_TRACE(sound.name);
        const Bytes wav = image(sound.signal);
        EXPECT_EQ(flagsOf(wav), sound.before);
        const Repaired repaired = repairSound(wav.data(), wav.size(), fixRequest());
        ASSERT_FALSE(repaired.wav.empty());
        EXPECT_EQ(flagsOf(repaired.wav), std::set<std::string>()) << "the judge flags nothing fix repaired";

        const Signal now = signalOf(repaired.wav);
        const auto [first, end] = soundingFrames(now);
        EXPECT_NEAR(loudness(now), Target, 0.1);
        EXPECT_LT(std::fabs(largestMean(now, first, end)), 0.001) << "no offset while it sounds";
        EXPECT_LE(leadingSilence(now, 0.002f), Pad);
        EXPECT_LE(trailingSilence(now, 0.002f), Pad);
        const float gain = std::pow(10.0f, float(repaired.plan.gain) / 20);
        EXPECT_LE(largestStep(now), sound.ownStep * gain * 1.05f + 4.0f / 32768) << "no step larger than its own";

        const Repaired again = repairSound(repaired.wav.data(), repaired.wav.size(), fixRequest());
        EXPECT_FALSE(again.plan.changes()) << "a second repair: " << again.plan.gain << " dB, DC " << again.plan.dcRemoved
                                           << ", trims " << again.plan.leadingTrimmed << " " << again.plan.trailingTrimmed;
    }
}

// A click of a few samples in silence keeps its shape: an offset removal never makes a sound silent.
TEST_F(RepairTest, AShortClickKeepsItsShape)
{
    for (std::size_t length = 1; length <= 10; ++length) {
        SCOPED_TRACE(std::to_string(length) + " samples");
        Signal click = sine(22050, 1, 0.3, 0, 0);
        for (std::size_t i = 0; i < length; ++i)
            click.samples[1000 + i] = 0.5f;
        const Bytes wav = image(click);
        RepairRequest request = fixRequest();
        request.loudness.reset();
        const Repaired repaired = repairSound(wav.data(), wav.size(), request);
        const Signal now = repaired.wav.empty() ? click : signalOf(repaired.wav);
        EXPECT_EQ(repaired.plan.dcRemoved, 0);
        const auto [first, end] = soundingFrames(now);
        ASSERT_EQ(end - first, length);
        for (std::size_t i = first; i < end; ++i)
            EXPECT_NEAR(now.samples[i], 0.5f, 1.0f / 32768);
    }
}

// A trim alone keeps every sample it keeps as it was, 8 to 32 bits; a gain re-quantizes.
TEST_F(RepairTest, ATrimAloneKeepsTheSamplesItKeeps)
{
    const Signal late = padded(sine(22050, 2, 0.4, 440, 0.3), 0.5, 2.0);
    for (int format : {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT}) {
        SCOPED_TRACE(format);
        const Bytes wav = image(late, SF_FORMAT_WAV | format);
        RepairRequest request = fixRequest();
        request.loudness.reset();
        const Repaired repaired = repairSound(wav.data(), wav.size(), request);
        ASSERT_GT(repaired.plan.leadingTrimmed, 0.4);
        ASSERT_GT(repaired.plan.trailingTrimmed, 1.9);
        const WAVInfo was = inspectWAV(wav.data(), wav.size()), is = inspectWAV(repaired.wav.data(), repaired.wav.size());
        const auto cut = std::size_t(std::lround(repaired.plan.leadingTrimmed * 22050)) * was.blockAlign;
        ASSERT_EQ(is.blockAlign, was.blockAlign);
        const std::uint8_t* kept = wav.data() + was.dataOffset + cut;
        EXPECT_TRUE(std::equal(repaired.wav.begin() + std::ptrdiff_t(is.dataOffset),
                               repaired.wav.begin() + std::ptrdiff_t(is.dataOffset + is.dataPresent), kept))
            << "every sample kept is the sample it was, the faded silence too";
    }
}

// An extensible entry (24 bits, a channel mask) keeps its own header's layout once repaired,
// with a gain or by a trim alone.
TEST_F(RepairTest, AnExtensibleEntryKeepsItsHeader)
{
    const Bytes wav = image(padded(sine(48000, 2, 0.4, 440, 0.01), 0.5, 0), SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
    const WAVInfo was = inspectWAV(wav.data(), wav.size());
    ASSERT_EQ(was.formatTag, 65534);
    const Bytes fmt(wav.begin() + std::ptrdiff_t(was.fmtOffset), wav.begin() + std::ptrdiff_t(was.fmtOffset + was.fmtLength));
    for (const bool gain : {true, false}) {
        RepairRequest request = fixRequest();
        if (!gain)
            request.loudness.reset();
        const Repaired repaired = repairSound(wav.data(), wav.size(), request);
        ASSERT_GT(repaired.plan.leadingTrimmed, 0.4);
        EXPECT_EQ(repaired.plan.gain != 0, gain);
        const WAVInfo is = inspectWAV(repaired.wav.data(), repaired.wav.size());
        EXPECT_TRUE(is.wellFormed()) << testing::PrintToString(is.problems);
        EXPECT_EQ(Bytes(repaired.wav.begin() + std::ptrdiff_t(is.fmtOffset),
                        repaired.wav.begin() + std::ptrdiff_t(is.fmtOffset + is.fmtLength)),
                  fmt);
        if (gain) {
            EXPECT_NEAR(loudness(signalOf(repaired.wav)), Target, 0.1);
        }
    }
}

} // namespace
