// Entries whose headers say what no sound card or loudness meter takes (a few hertz, megahertz,
// 65 channels) or that hold floats of no sound at all: every command that measures or plays them
// gives a result or a clear word naming the entry, never a crash.

#include "tests/cli/CliFixture.h"

#include <cstring>

using namespace fixtures;

namespace {

// A float WAV whose samples are far beyond any level a sound has.
Bytes garbageFloats()
{
    Bytes samples;
    for (int i = 0; i < 400; ++i) {
        const float value = (i % 2 ? -3e35f : 1e30f) * float(i % 7 + 1);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        samples.insert(samples.end(), bytes, bytes + sizeof value);
    }
    return makeWav({.sampleRate = 22050, .formatTag = 3, .bitsPerSample = 32, .samples = samples});
}

struct OddEntry {
    const char* name;
    Bytes image;
    std::string unmeasured; // why no loudness is measured, as check --audio words it
    std::string cannotMatch; // why --match-loudness refuses it
};

class OddEntryTest : public CliFixture {
protected:
    static std::vector<OddEntry> oddEntries()
    {
        const std::string rates = "the loudness meter measures 4000 Hz to 2822400 Hz, not ";
        return {
            {"1 Hz", makeToneWav(1, 1, 2), rates + "1 Hz", rates + "1 Hz"},
            {"11 Hz", makeToneWav(11, 1, 2), rates + "11 Hz", rates + "11 Hz"},
            {"16 Hz", makeToneWav(16, 1, 3), rates + "16 Hz", rates + "16 Hz"},
            {"17 Hz", makeToneWav(17, 1, 3), rates + "17 Hz", rates + "17 Hz"},
            // Under twice the K-weighting's shelf, the library's filter is unstable.
            {"2561 Hz", makeToneWav(2561, 1, 300), rates + "2561 Hz", rates + "2561 Hz"},
            {"3 MHz", makeToneWav(3000000, 1, 3000), rates + "3000000 Hz", rates + "3000000 Hz"},
            {"65 channels", makeToneWav(8000, 65, 100), "the loudness meter measures 1 to 64 channels, not 65",
             "the loudness meter measures 1 to 64 channels, not 65"},
            {"floats of no sound", garbageFloats(), "", "it holds samples that are no sound"},
        };
    }
};

TEST_F(OddEntryTest, EveryCommandThatMeasuresOrPlaysAnOddEntryAnswersWithoutACrash)
{
    const std::string old = write("old.drs", canonical);
    const std::string source = write("door.wav", makeToneWav(22050, 1, 4410));
    for (const OddEntry& odd : oddEntries()) {
        SCOPED_TRACE(odd.name);
        entries[3] = odd.image;
        write("sounds.drs", makeDrs(entries));

        CliResult check = run({"check", archive, "--audio"});
        EXPECT_LE(check.status, 1) << check.err;
        if (!odd.unmeasured.empty()) {
            EXPECT_NE(check.out.find("entry 003: warning: no loudness: " + odd.unmeasured + "\n"), std::string::npos)
                << check.out;
        }
        for (const std::vector<std::string>& report :
             {std::vector<std::string> {"report", archive, "-o", dir.file("page.html"), "--force"},
              std::vector<std::string> {"report", archive, "--against", old, "-o", dir.file("review.html"), "--force"}}) {
            CliResult result = run(report);
            EXPECT_EQ(result.status, 0) << result.err;
        }

        CliResult match = run({"replace", archive, "3", source, "--convert", "--match-loudness", "--rate", "22050",
                               "--channels", "1", "--bits", "16", "-o", dir.file("matched.drs")});
        EXPECT_EQ(match.status, 1);
        EXPECT_EQ(match.err, "zumel-cli: cannot match the loudness of entry 003: " + odd.cannotMatch + "\n");

        CliResult play = run({"play", archive, "3"}, [] { ::setenv("SDL_AUDIODRIVER", "dummy", 1); });
        EXPECT_TRUE(play.status == 0 || (play.status == 1 && play.err.starts_with("zumel-cli: cannot play 003: ")))
            << play.status << " " << play.err;
    }
}

} // namespace
