// fix on real sounds (espeak-ng speech, tones, a clipped and an off-centre one), measured again
// here: loudness and true peak by libebur128, DC offset, silence and the step at a cut from the
// samples libsndfile reads back.

#include "tests/fixtures/Audio.h"
#include "tests/cli/CliFixture.h"

#include "archive/EntryNumbers.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class FixTest : public CliFixture {
protected:
    Bytes image(const Signal& signal, int format = Pcm16) { return audioImage(signal, format, dir.path()); }
    Signal signalOf(const Bytes& bytes) { return readAudioImage(bytes, dir.path()); }

    // 144 quiet tones, each a little apart in pitch: the archive's median stands among them.
    FixTest()
    {
        for (int i = 0; i < DRSEntryCount; ++i)
            entries[std::size_t(i)] = image(sine(22050, 1, 0.5, 200 + 10 * i, 0.05));
        canonical = makeDrs(entries);
        write("sounds.drs", canonical);
    }

    nlohmann::json runJson(const std::vector<std::string>& args)
    {
        const CliResult result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return nlohmann::json::parse(result.out, nullptr, false);
    }

    void flagSounds();
    Signal late; // the late sound of flagSounds, as made

    // The entries with a flag of check --audio, by index.
    std::map<int, std::set<std::string>> flagged(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"check", archive, "--audio", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const nlohmann::json document = nlohmann::json::parse(run(args).out);
        std::map<int, std::set<std::string>> flags;
        for (const nlohmann::json& warning : document["warnings"])
            flags[warning["index"]].insert(warning["flag"]);
        return flags;
    }
};

// Entries that check flags for what fix repairs, and one it cannot repair: far too quiet
// speech, an off-centre tone, a late one, a clipped one, a quiet float one and an 8-bit one that
// ends long after its sound.
void FixTest::flagSounds()
{
    const Signal spoken = speech("The castle gate opens slowly, and the guards step aside.", dir.path().string());
    ASSERT_GT(spoken.frames(), 0u);
    Signal offCentre = sine(22050, 1, 0.5, 300, 0.05);
    for (float& sample : offCentre.samples)
        sample += 0.3f;
    Signal clipped = sine(22050, 1, 0.5, 220, 2.0);
    for (float& sample : clipped.samples)
        sample = std::clamp(sample, -1.0f, 1.0f);
    // A late start over a hum below the silence threshold: a cut in the hum without a fade clicks.
    late = padded(sine(22050, 1, 0.5, 440, 0.05), 1.48, 0);
    for (std::size_t i = 0; i < late.samples.size(); ++i)
        late.samples[i] += 0.0008f * float(std::sin(2 * std::numbers::pi * 50 * double(i) / 22050 + 1));
    entries[3] = image(scaled(spoken, 0.02f));
    entries[4] = image(offCentre);
    entries[5] = image(late);
    entries[6] = image(clipped);
    entries[7] = image(sine(48000, 2, 0.8, 500, 0.004), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    entries[8] = image(padded(sine(11025, 1, 0.5, 330, 0.05), 0, 2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    canonical = makeDrs(entries);
    write("sounds.drs", canonical);
    ASSERT_EQ(flagged().size(), 6u) << testing::PrintToString(flagged());
}

// Every entry check flags for what fix repairs is repaired, and measured again here; the clipped
// one is left, named; every other entry stays byte for byte.
TEST_F(FixTest, AFixRepairsWhatTheCheckFlagsAndNothingElse)
{
    flagSounds();
    const nlohmann::json fixed = runJson({"fix", archive, "--json"});
    std::map<int, nlohmann::json> byIndex;
    for (const nlohmann::json& entry : fixed["fixed"])
        byIndex[entry["index"]] = entry;
    ASSERT_EQ(byIndex.size(), 5u) << fixed.dump(1);
    ASSERT_EQ(fixed["left"].size(), 1u);
    EXPECT_EQ(fixed["left"][0]["index"], 6);
    EXPECT_TRUE(std::string(fixed["left"][0]["reason"]).starts_with("clipped: needs its source")) << fixed["left"];
    EXPECT_TRUE(fixed["output"]["written"]);

    const Bytes result = readFile(archive);
    for (int index = 0; index < DRSEntryCount; ++index)
        if (!byIndex.contains(index)) {
            EXPECT_EQ(entryBytes(result, index), entries[std::size_t(index)]) << entryLabel(index) << " is as it was";
        }
    for (const auto& [index, record] : byIndex) {
        SCOPED_TRACE(entryLabel(index));
        const Signal was = signalOf(entries[std::size_t(index)]), now = signalOf(entryBytes(result, index));
        EXPECT_EQ(now.format, was.format);
        EXPECT_EQ(now.rate, was.rate);
        EXPECT_EQ(now.channels, was.channels);
        EXPECT_LE(truePeakDecibels(now), -1.0 + 1e-3);
        if (!record["loudness"].is_null()) {
            const double target = record["loudness"]["target_lufs"];
            EXPECT_NEAR(loudness(now), target, 0.1) << record.dump(1);
            EXPECT_NEAR(record["loudness"]["after_lufs"].get<double>(), loudness(now), 0.05);
        }
    }
    EXPECT_LT(std::fabs(largestMean(signalOf(entryBytes(result, 4)))), 0.001);
    EXPECT_GT(byIndex[4]["dc_removed"].get<double>(), 0.29);
    const Signal trimmed = signalOf(entryBytes(result, 5));
    EXPECT_NEAR(leadingSilence(trimmed), 0.010, 0.002);
    EXPECT_NEAR(byIndex[5]["leading_trimmed_ms"].get<double>(), 1470, 2);
    EXPECT_LE(largestStep(trimmed, 1), largestStep(late, 1) + 1e-4f);
    EXPECT_LT(std::fabs(trimmed.samples.front()), 2.0f / 32768) << "the cut fades in from nothing: no click";
    EXPECT_NEAR(trailingSilence(signalOf(entryBytes(result, 8))), 0.010, 0.002);
    EXPECT_EQ(flagged(), (std::map<int, std::set<std::string>> {{6, {"clipping", "loudness"}}}))
        << "only the clipped entry stays flagged";
}

// A second fix writes nothing; the review of the fix says what each repair did.
TEST_F(FixTest, ASecondFixWritesNothingAndTheReviewSaysWhatEachRepairDid)
{
    flagSounds();
    const nlohmann::json fixed = runJson({"fix", archive, "--json"});
    const Bytes result = readFile(archive);
    const CliResult again = run({"fix", archive});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nothing to fix in " + archive + ": nothing written"), std::string::npos) << again.out;
    EXPECT_NE(again.err.find("entry 006 left as it is: clipped: needs its source"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(archive), result) << "a second fix writes nothing";

    const std::string original = write("original.drs", canonical), page = dir.file("review.html");
    ASSERT_EQ(run({"report", archive, "--against", original, "-o", page}).status, 0);
    const Bytes bytes = readFile(page);
    const std::string html(bytes.begin(), bytes.end());
    auto changeOf = [&](int index) {
        const std::size_t section = html.find("id=\"entry-" + entryNumber(index) + "\"");
        const std::size_t start = html.find("What changed: ", section);
        return section == std::string::npos ? "" : html.substr(start, html.find('<', start) - start);
    };
    char raised[64];
    std::snprintf(raised, sizeof raised, "What changed: repaired: %+.1f LU.", fixed["fixed"][0]["loudness"]["gain_db"].get<double>());
    EXPECT_EQ(fixed["fixed"][0]["index"], 3);
    EXPECT_EQ(changeOf(3), raised);
    EXPECT_TRUE(changeOf(4).starts_with("What changed: repaired: ") && changeOf(4).ends_with("DC offset of 30.0% removed."))
        << changeOf(4);
    EXPECT_TRUE(changeOf(5).starts_with("What changed: repaired: ") && changeOf(5).ends_with("1.470 s of leading silence trimmed."))
        << changeOf(5);
}

// The gate of a team's changes: what check --audio --against BASE --strict flags, fix --against
// BASE repairs against the entries replaced, so that the gate then passes.
TEST_F(FixTest, AFixAgainstTheBaseMakesTheGatePass)
{
    const std::string base = write("base.drs", canonical);
    const Signal spoken = speech("Your orders, sire?", dir.path().string());
    entries[10] = image(scaled(spoken, 0.02f));
    entries[11] = image(padded(sine(22050, 1, 0.5, 440, 0.05), 0.4, 0));
    write("sounds.drs", makeDrs(entries));
    EXPECT_EQ(flagged({"--against", base}),
              (std::map<int, std::set<std::string>> {{10, {"loudness", "length"}}, {11, {"leading-silence"}}}));
    EXPECT_EQ(run({"check", archive, "--audio", "--against", base, "--strict"}).status, 1);

    const CliResult fixed = run({"fix", archive, "--against", base});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_NE(fixed.out.find("fixed 010: +"), std::string::npos) << fixed.out;
    EXPECT_NE(fixed.out.find(" LU to entry 010 of " + base + " ("), std::string::npos) << fixed.out;
    EXPECT_NE(fixed.out.find("fixed 011: 0.390 s of leading silence trimmed"), std::string::npos) << fixed.out;
    EXPECT_NE(fixed.err.find("entry 010 is still flagged: "), std::string::npos) << fixed.err;
    EXPECT_EQ(fixed.err.find("warning: entry 010 left as it is"), std::string::npos) << "it was repaired: " << fixed.err;
    EXPECT_NE(fixed.err.find(" of the entry it replaces (no repair of fix mends that)"), std::string::npos) << fixed.err;
    EXPECT_NEAR(loudness(signalOf(entryBytes(readFile(archive), 10))), loudness(signalOf(entryBytes(canonical, 10))), 0.1)
        << "the loudness of the entry it replaces";
    EXPECT_EQ(flagged({"--against", base}), (std::map<int, std::set<std::string>> {{10, {"length"}}}));
}

// The sound the gate was blind to: a late start riding on a 20% offset, 20 LU too quiet. Each
// flag is found, each repair made in its order, and the result measured again here is whole: no
// offset while it sounds, no more than the pad of silence, its loudness on target, no click.
TEST_F(FixTest, ALateQuietStartOnAnOffsetComesOutWhole)
{
    const Signal tone = sine(22050, 1, 0.5, 440, 0.005);
    entries[9] = image(padded(offsetBy(tone, 0.2f), 1.5, 0));
    write("sounds.drs", makeDrs(entries));
    EXPECT_EQ(flagged()[9], (std::set<std::string> {"leading-silence", "dc-offset", "loudness"}));
    const nlohmann::json fixed = runJson({"fix", archive, "9", "--loudness-target", "-30", "--json"});
    ASSERT_EQ(fixed["fixed"].size(), 1u) << fixed.dump(1);
    EXPECT_NEAR(fixed["fixed"][0]["dc_removed"].get<double>(), 0.2, 0.001);
    EXPECT_NEAR(fixed["fixed"][0]["leading_trimmed_ms"].get<double>(), 1490, 1);
    const Signal now = signalOf(entryBytes(readFile(archive), 9));
    EXPECT_NEAR(loudness(now), -30, 0.1);
    EXPECT_LT(std::fabs(largestMean(now, std::size_t(0.011 * 22050))), 0.001);
    EXPECT_LE(leadingSilence(now, 0.002f), 0.011);
    const float gain = std::pow(10.0f, fixed["fixed"][0]["loudness"]["gain_db"].get<float>() / 20);
    EXPECT_LE(largestStep(now), largestStep(tone, 1) * gain * 1.05f + 4.0f / 32768) << "no click at the cut or the start";
    EXPECT_FALSE(flagged().contains(9));
    EXPECT_NE(run({"fix", archive}).out.find("nothing to fix"), std::string::npos);
}

// What fix did not do is said, each with its kind and entry: a raise the ceiling kept short, one
// that brings up the noise, a flag that stays; `left` is only for what was left as it was. With
// -o and nothing to fix, OUT is a copy of the archive.
TEST_F(FixTest, FixSaysWhatItDidNotDo)
{
    entries[12] = image(scaled(speech("Attack at dawn.", dir.path().string()), 0.01f));
    write("sounds.drs", makeDrs(entries));
    const nlohmann::json fixed = runJson({"fix", archive, "12", "--loudness-target", "-8", "--json"});
    std::map<std::string, nlohmann::json> kinds;
    for (const nlohmann::json& notice : fixed["warning_details"])
        kinds[notice["kind"]] = notice;
    ASSERT_TRUE(kinds.contains("loudness-short") && kinds.contains("noise-raised")) << fixed["warning_details"];
    EXPECT_EQ(kinds["loudness-short"]["entry"], 12);
    EXPECT_TRUE(std::string(kinds["loudness-short"]["text"]).starts_with("entry 012: ")) << kinds["loudness-short"];
    EXPECT_NE(std::string(kinds["noise-raised"]["text"]).find("its source, recorded louder, is the better cure"),
              std::string::npos);
    EXPECT_FALSE(kinds.contains("left")) << "entry 012 was repaired";

    const std::string copy = dir.file("copy.drs");
    write("copy.drs", {1, 2, 3});
    const CliResult nothing = run({"fix", archive, "--against", archive, "-o", copy});
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_NE(nothing.out.find("nothing to fix in " + archive + "; saved " + copy + ": a copy of it"), std::string::npos)
        << nothing.out;
    EXPECT_EQ(readFile(copy), readFile(archive)) << "OUT is the result, not an older file";
}

// A flag the team allows an entry is no flag to repair: the entry stays as it is, the JSON lists
// the flag as allowed, and the gate passes.
TEST_F(FixTest, AnAllowedFlagIsLeftAsItIs)
{
    const std::string base = write("base.drs", canonical);
    entries[11] = image(padded(sine(22050, 1, 0.5, 440, 0.05), 0.4, 0));
    const Bytes changed = makeDrs(entries);
    write("sounds.drs", changed);
    const nlohmann::json fixed = runJson({"fix", archive, "--against", base, "--allow", "11:leading-silence", "--json"});
    EXPECT_TRUE(fixed["fixed"].empty()) << fixed.dump(1);
    ASSERT_EQ(fixed["allowed"].size(), 1u);
    EXPECT_EQ(fixed["allowed"][0]["flag"], "leading-silence");
    EXPECT_EQ(readFile(archive), changed);
    EXPECT_EQ(run({"check", archive, "--audio", "--against", base, "--strict", "--allow", "11:leading-silence"}).status, 0);
}

// The review page and the gate judge one change alike, in the same words and numbers, before fix
// and after it.
TEST_F(FixTest, ThePageAndTheGateAgreeOnAChange)
{
    const std::string base = write("base.drs", canonical);
    entries[20] = image(scaled(speech("Your orders, sire?", dir.path().string()), 0.03f));
    entries[21] = image(padded(offsetBy(sine(22050, 1, 0.5, 440, 0.05), 0.1f), 0.6, 0));
    entries[22] = image(sine(22050, 1, 1.5, 330, 0.5));
    write("sounds.drs", makeDrs(entries));
    auto gateAndPage = [&] {
        const nlohmann::json gate = nlohmann::json::parse(run({"check", archive, "--audio", "--against", base, "--json"}).out);
        const nlohmann::json page = runJson({"report", archive, "--against", base, "--json"});
        std::map<int, nlohmann::json> byGate, byPage;
        for (const nlohmann::json& changed : gate["changed"])
            byGate[changed["index"]] = changed["flags"];
        for (const nlohmann::json& changed : page["changed"])
            byPage[changed["index"]] = changed["new"]["flags"];
        EXPECT_EQ(byGate.size(), 3u);
        EXPECT_EQ(byGate, byPage);
        return byGate;
    };
    const std::map<int, nlohmann::json> before = gateAndPage();
    EXPECT_FALSE(before.at(20).empty() || before.at(21).empty()) << testing::PrintToString(before);
    ASSERT_EQ(run({"fix", archive, "--against", base}).status, 0);
    const std::map<int, nlohmann::json> after = gateAndPage();
    EXPECT_TRUE(after.at(21).empty()) << after.at(21);
}

// Targets of the user's choosing, on the entries named: a figure, and the ceiling that stops a raise.
TEST_F(FixTest, NamedEntriesGoToTheTargetAsFarAsTheCeilingLets)
{
    const Signal spoken = speech("The castle gate opens slowly.", dir.path().string());
    entries[3] = image(scaled(spoken, 0.02f));
    canonical = makeDrs(entries);
    write("sounds.drs", canonical);
    const std::string out = dir.file("fixed.drs");
    const CliResult dry = run({"fix", archive, "20", "--loudness", "--loudness-target", "-20", "-o", out, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("would fix 020: +"), std::string::npos) << dry.out;
    EXPECT_FALSE(fs::exists(out)) << "a dry run writes nothing";

    ASSERT_EQ(run({"fix", archive, "20", "--loudness", "--loudness-target", "-20", "-o", out}).status, 0);
    EXPECT_EQ(readFile(archive), canonical) << "-o leaves the archive as it is";
    EXPECT_NEAR(loudness(signalOf(entryBytes(readFile(out), 20))), -20.0, 0.1);

    // Speech peaks far above its loudness: -10 LUFS would take its true peak past the ceiling.
    const CliResult raised = run({"fix", archive, "3", "--loudness-target", "-10", "--ceiling", "-2"});
    ASSERT_EQ(raised.status, 0) << raised.err;
    EXPECT_NE(raised.out.find("fixed 003: raised "), std::string::npos) << raised.out;
    EXPECT_NE(raised.out.find(": its true peak would pass -2.0 dBTP"), std::string::npos) << raised.out;
    EXPECT_LE(truePeakDecibels(signalOf(entryBytes(readFile(archive), 3))), -2.0 + 1e-3);
    const Bytes once = readFile(archive);
    const CliResult again = run({"fix", archive, "3", "--loudness-target", "-10", "--ceiling", "-2"});
    EXPECT_NE(again.err.find("entry 003 left as it is: not raised: its true peak would pass -2.0 dBTP"), std::string::npos)
        << again.out << again.err;
    EXPECT_EQ(readFile(archive), once);

    const CliResult replaced = run({"fix", archive, "--loudness-target", "replaced"});
    EXPECT_EQ(replaced.status, 2);
    EXPECT_NE(replaced.err.find("it needs --against BASE"), std::string::npos) << replaced.err;
}

} // namespace
