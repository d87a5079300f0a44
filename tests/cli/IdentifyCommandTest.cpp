// identify through the real zumel-cli: a recording of an entry is named with its time and status
// 0; a clip of nothing is "no entry", status 1; a clip that cannot be used is refused with its
// reason, status 2.

#include "tests/cli/CliFixture.h"
#include "tests/fixtures/Audio.h"

#include <sndfile.h>

using namespace fixtures;

namespace {

class IdentifyCommandTest : public CliFixture {};

TEST_F(IdentifyCommandTest, ARecordingIsNamedSilenceIsNoEntryAndAnUnusableClipIsRefused)
{
    // Entry 017 says a word; the others are the sample's tones.
    const std::string folder = dir.path().string();
    const Signal word = speech("open the gate", folder);
    entries[17] = audioImage(word, SF_FORMAT_WAV | SF_FORMAT_PCM_16, folder);
    canonical = makeDrs(entries);
    write("sounds.drs", canonical);
    const std::string clip = dir.file("gate.wav"), quiet = dir.file("quiet.wav");
    writeAudio(clip, padded(word, 0.5, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(quiet, padded(Signal {22050, 1, {}}, 1, 0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    CliResult found = run({"identify", archive, clip});
    EXPECT_EQ(found.status, 0) << found.err;
    const std::string first = found.out.substr(0, found.out.find('\n'));
    EXPECT_TRUE(first.starts_with(clip + ": 017 (")) << first;
    EXPECT_NE(first.find(" s at 0.50 s in the clip): a sure match, score "), std::string::npos) << first;

    CliResult none = run({"identify", archive, quiet, "--json"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("\"sure\": false"), std::string::npos) << none.out;
    EXPECT_EQ(run({"identify", archive, quiet}).out, quiet + ": no entry of " + archive + " sounds like " + quiet + "\n");

    const FailureCase refused[] = {
        {{"identify", archive, write("notes.txt", Bytes {'h', 'i'})}, 2, "notes.txt: it is no audio file that libsndfile reads"},
        {{"identify", archive, write("short.wav", makeToneWav(22050, 1, 2205))}, 2, "short.wav: too short to identify by (0.10 s"},
        {{"identify", archive, dir.file("missing.wav")}, 2, "missing.wav"},
    };
    expectFailures(refused);
}

} // namespace
