// Conversion on replace: sources synthesized with libsndfile, converted by the real zumel-cli,
// and measured again with libsndfile.

#include "sound/WAVInfo.h"
#include "tests/fixtures/Audio.h"
#include "tests/cli/CliFixture.h"

#include <sndfile.h>

#include <cmath>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Makes audio with known pitch, level and format, sends it through convert, replace, import and
// play, and measures the result or compares it byte for byte. Refusals go through tables of
// FailureCase, with checks that no output file appeared. A replace or import without -o changes
// the archive itself, so the order within a test matters: failures that expect the original
// archive run before the successful replacements. Tests that need a special entry write the
// archive and canonical anew first.
class ConvertTest : public CliFixture {};

TEST_F(ConvertTest, ConvertsAnyAudioToExactlyTheTargetFormatKeepingPitchAndLevel)
{
    struct Case {
        const char* name;
        int format;
        Signal source;
        int rate, channels, bits;
    };
    // The table crosses float, integer and compressed sources with rates going down and up and
    // channels being mixed down, kept and doubled. For example, up.aiff goes from 8000 Hz mono to
    // 44100 Hz stereo.
    const Case cases[] = {
        {"float48.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, sine(48000, 2, 1.0, 1000, 0.5), 22050, 1, 16},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, sine(44100, 1, 0.5, 440, 0.5), 8000, 1, 8},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, sine(44100, 2, 0.8, 1000, 0.5), 11025, 2, 16},
        {"mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, sine(48000, 1, 1.0, 440, 0.5), 22050, 1, 16},
        {"up.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, sine(8000, 1, 0.5, 300, 0.5), 44100, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file(c.name), converted = dir.file("converted.wav");
        writeAudio(source, c.source, c.format);
        // All cases write to the same converted.wav, so --force is needed from the second one on.
        CliResult result = run({"convert", source, converted, "--force", "--rate", std::to_string(c.rate), "--channels",
                                std::to_string(c.channels), "--bits", std::to_string(c.bits)});
        ASSERT_EQ(result.status, 0) << result.err;

        Bytes wav = readFile(converted);
        WAVInfo info = inspectWAV(wav.data(), wav.size());
        EXPECT_TRUE(info.wellFormed());
        EXPECT_TRUE(info.isPCM());
        EXPECT_EQ(info.fmtLength, 16u);
        // An offset of 44 means the plainest header: 12 bytes of RIFF and WAVE, 8 plus 16 for the
        // fmt chunk, and 8 for the data chunk's own header. An extra chunk before the samples
        // would move it.
        EXPECT_EQ(info.dataOffset, 44u);
        EXPECT_EQ(info.sampleRate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitsPerSample, c.bits);

        Signal output = readAudio(converted);
        // The duration must survive the change of rate. For pcm24.wav, 0.5 s at 44100 Hz is 22050
        // frames, and 22050 * 8000 / 44100 gives 4000. One frame of tolerance allows for rounding
        // at the end.
        const double expectedFrames = static_cast<double>(c.source.frames()) * c.rate / c.source.rate;
        EXPECT_NEAR(static_cast<double>(output.frames()), expectedFrames, 1.0);
        // Each output channel is held against channel 0 of the source, which works because these
        // sources carry the same tone in all channels. The pitch may be off by 0.2 percent, 2 Hz
        // at 1000 Hz, and the level by 0.5 dB.
        for (int channel = 0; channel < c.channels; ++channel) {
            EXPECT_NEAR(frequency(output, channel), frequency(c.source, 0), frequency(c.source, 0) * 0.002);
            EXPECT_NEAR(levelDecibels(output, channel), levelDecibels(c.source, 0), 0.5);
        }
    }
}

TEST_F(ConvertTest, ADownMixLosesNoChannelAndAPeakOverFullScaleIsReported)
{
    const std::string left = dir.file("left.wav"), mono = dir.file("mono.wav");
    Signal source = sine(44100, 2, 0.5, 1000, 0.5, true);
    writeAudio(left, source, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(run({"convert", left, mono, "--rate", "44100", "--channels", "1", "--bits", "16"}).status, 0);
    // The tone sounds in one of the two channels, so averaging them halves its amplitude: 20 *
    // log10(2) is about 6.02 dB. Taking one channel and dropping the other would give the full
    // level or silence.
    EXPECT_NEAR(levelDecibels(readAudio(mono), 0), levelDecibels(source, 0) - 20 * std::log10(2.0), 0.1);

    // Six channels to two: each goes into the channel of its place in turn, none is dropped.
    Signal six {22050, 6, {}};
    const Signal tone = sine(22050, 1, 0.5, 700, 0.6);
    // Samples are interleaved, so each pass appends one frame of six values, with the tone in the
    // last channel and zeros in the others.
    for (float sample : tone.samples)
        for (int channel = 0; channel < 6; ++channel)
            six.samples.push_back(channel == 5 ? sample : 0.0f);
    const std::string surround = dir.file("six.wav"), stereo = dir.file("stereo.wav");
    writeAudio(surround, six, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(run({"convert", surround, stereo, "--channels", "2"}).status, 0);
    const Signal mixed = readAudio(stereo);
    // Channels 1, 3 and 5 are averaged into output channel 1. With the tone in channel 5 alone, a
    // third of its amplitude remains, 0.6 / 3 = 0.2, which is about 9.54 dB lower. Channels 0, 2
    // and 4 are silent, so output channel 0 must be too.
    EXPECT_NEAR(levelDecibels(mixed, 1), levelDecibels(tone, 0) - 20 * std::log10(3.0), 0.1);
    EXPECT_LT(levelDecibels(mixed, 0), -80);

    // More channels than an entry holds, and no --channels: refused, not cut to the first eight.
    const std::string many = dir.file("many.wav");
    writeAudio(many, sine(8000, 65, 0.1, 400, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    CliResult refused = run({"convert", many, dir.file("many-out.wav")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zumel-cli: " + many + " has 65 channels, more than the 8 an entry holds: --channels mixes "
                                                "them down\n");
    // The refusal must come before the output is created. That is also why the next convert to the
    // same path gets by without --force.
    EXPECT_FALSE(fs::exists(dir.file("many-out.wav")));
    EXPECT_EQ(run({"convert", many, dir.file("many-out.wav"), "--channels", "8"}).status, 0);

    const std::string loud = dir.file("loud.wav");
    // An amplitude of 1.5 is over full scale by 20 * log10(1.5), about 3.52 dB, which the warning
    // rounds to +3.5. The source has to be float, because 16-bit samples could not hold such a
    // peak. Clipping is a warning, so the status stays 0.
    writeAudio(loud, sine(22050, 1, 0.2, 500, 1.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    CliResult result = run({"convert", loud, mono, "--force", "--rate", "22050", "--channels", "1", "--bits", "16"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("warning: " + loud + ": peaks at +3.5 dBFS, over full scale: clipped"), std::string::npos)
        << result.err;
}

TEST_F(ConvertTest, ReplaceAndImportConvertToEachEntrysFormatThroughTheUsualSave)
{
    // Entry 1 is 11025 Hz stereo, entry 2 22050 Hz mono (the sample entries alternate).
    const std::string flac = dir.file("door.flac"), ogg = dir.file("step.ogg");
    writeAudio(flac, sine(48000, 2, 0.3, 700, 0.4), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    writeAudio(ogg, sine(44100, 1, 0.3, 350, 0.4), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::vector<Bytes> expected = entries;
    // The expected bytes come from convert --like with the same entry as model. Replace and import
    // must then produce exactly those bytes, so the comparison also needs conversion to give the
    // same result for the same input.
    for (auto [index, file] : {std::pair {1, flac}, std::pair {2, ogg}}) {
        const std::string alone = dir.file("alone.wav");
        ASSERT_EQ(run({"convert", file, alone, "--like", archive + ":" + std::to_string(index)}).status, 0);
        expected[static_cast<std::size_t>(index)] = readFile(alone);
        // The file is removed because the second pass converts to the same name without --force.
        fs::remove(alone);
    }

    // Writing to one.drs keeps the archive in its first state, so the import below starts from the
    // original entries and formats.
    CliResult replaced = run({"replace", archive, "1", flac, "--convert", "-o", dir.file("one.drs")});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    std::vector<Bytes> one = entries;
    one[1] = expected[1];
    expectCanonical(readFile(dir.file("one.drs")), one);

    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    fs::copy_file(flac, folder / "001.flac");
    // The capital extension checks that import recognizes an audio type whatever its case. The
    // text file beside it must lead to a note, not to a failed import.
    fs::copy_file(ogg, folder / "002.OGG");
    writeFile(folder / "readme.txt", Bytes(4, 'x'));
    CliResult imported = run({"import", archive, folder.string(), "--convert"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find("zumel-cli: note: ignored readme.txt: not named NNN.wav or NNN with an audio type\n"),
              std::string::npos)
        << imported.err;
    // Entries 1 and 2 must hold the converted bytes and all others their old ones; import without
    // -o has saved into the archive itself.
    expectCanonical(readFile(archive), expected);

    // Explicit choices override the entry's format.
    ASSERT_EQ(run({"replace", archive, "1", flac, "--convert", "--bits", "8", "--rate", "8000"}).status, 0);
    Bytes file = readFile(archive);
    Bytes entry = entryBytes(file, 1);
    WAVInfo info = inspectWAV(entry.data(), entry.size());
    EXPECT_EQ(info.sampleRate, 8000u);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 8);
}

TEST_F(ConvertTest, ConversionErrorsSayWhyAndLeaveTheArchiveUntouched)
{
    // Entry 4 becomes 4-bit ADPCM, format tag 2, which cannot serve as a model for plain PCM. The
    // archive and canonical are rebuilt from the changed entries before the failures are tried.
    entries[4] = makeWav({.formatTag = 2, .bitsPerSample = 4, .samples = Bytes(40, 1)});
    canonical = makeDrs(entries);
    write("sounds.drs", canonical);
    const std::string text = write("notes.wav", Bytes(100, 'x'));
    const std::string good = dir.file("good.wav");
    writeAudio(good, sine(8000, 1, 0.1, 400, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const fs::path twice = dir.path() / "twice";
    fs::create_directory(twice);
    // Two files claim entry 5 under different extensions. The message below names 005.aiff before
    // 005.wav although it is made second, so the names must not appear in order of creation.
    fs::copy_file(good, twice / "005.wav");
    fs::copy_file(good, twice / "005.aiff");
    fs::copy_file(good, dir.path() / "taken.wav");

    // An MP3 cut short before its first frame, and one cut after a few: the decoder's own warnings
    // ("Xing stream size off") never reach the terminal.
    const std::string mp3 = dir.file("tone.mp3"), cutMp3 = dir.file("cut.mp3"), shortMp3 = dir.file("short.mp3");
    writeAudio(mp3, sine(22050, 1, 3.0, 440, 0.3), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    const Bytes wholeMp3 = readFile(mp3);
    writeFile(cutMp3, Bytes(wholeMp3.begin(), wholeMp3.begin() + 300));
    writeFile(shortMp3, Bytes(wholeMp3.begin(), wholeMp3.begin() + 1500));
    // With -q a successful convert has nothing of its own to say, so any text in err would have
    // come from the decoder.
    CliResult partly = run({"convert", shortMp3, dir.file("short.wav"), "-q"});
    EXPECT_EQ(partly.status, 0);
    EXPECT_EQ(partly.err, "");
    fs::remove(dir.file("short.wav"));

    // A bad option value gives 2, a file or entry that cannot be used gives 1. The rate 0x1F40
    // would be 8000 in decimal and within range, yet it is refused: the option takes plain decimal
    // digits.
    const FailureCase cases[] = {
        {{"replace", archive, "3", text, "--convert"}, 1,
         "zumel-cli: cannot read " + text + ": it is no audio file that libsndfile reads\n"},
        {{"convert", cutMp3, dir.file("out.wav")}, 1, "zumel-cli: cannot read " + cutMp3 + ": it is cut short\n"},
        {{"replace", archive, "3", dir.file("none.flac"), "--convert"}, 1,
         "zumel-cli: cannot read " + dir.file("none.flac") + ": No such file or directory\n"},
        {{"replace", archive, "3", good, "--convert", "--rate", "200000"}, 2,
         "zumel-cli: replace: --rate takes 4000 to 192000 Hz, not \"200000\"\n"},
        {{"replace", archive, "3", good, "--convert", "--rate", "0x1F40"}, 2, "--rate takes 4000 to 192000 Hz, not \"0x1F40\""},
        {{"replace", archive, "3", good, "--convert", "--bits", "12"}, 2, "--bits takes 8, 16, 24 or 32, not \"12\""},
        {{"replace", archive, "4", good, "--convert"}, 1,
         "entry 004 is not a plain PCM WAV file to take the format from (22050 Hz, 1 channel, 4-bit ADPCM (format 2)): "
         "give --rate, --channels and --bits"},
        {{"import", archive, twice.string(), "--convert"}, 1, "both " + (twice / "005.aiff").string() + " and " + (twice / "005.wav").string() + " would replace entry 005\n"},
        {{"convert", good, dir.file("taken.wav"), "--rate", "8000", "--channels", "1", "--bits", "16"}, 1,
         "zumel-cli: " + dir.file("taken.wav") + ": already exists (--force replaces it)\n"},
        {{"convert", good, dir.file("out.wav"), "--like", archive + ":144"}, 2, "zumel-cli: convert: --like takes ARCHIVE:INDEX with an entry number from 0 to 143, not \"" + archive + ":144\"\n"},
    };
    // This has to precede the replacement of entry 4 at the end, which changes the archive that
    // the failures must leave as it was.
    expectFailures(cases);
    EXPECT_FALSE(fs::exists(dir.file("out.wav")));
    // With the format given, a non-PCM entry is replaced all the same.
    EXPECT_EQ(run({"replace", archive, "4", good, "--convert", "--rate", "8000", "--channels", "1", "--bits", "16"}).status, 0);
}

// A WAV file of floats, 24 bits behind an extensible header, or another encoding would leave an
// entry that check refuses and whose format --convert cannot take: it is refused unless converted,
// or taken on purpose with --as-is.
TEST_F(ConvertTest, AReplacementThatIsNotPlainPCMIsRefusedUnlessConvertedOrTakenAsIs)
{
    const std::string floats = dir.file("float.wav"), extensible = dir.file("wide.wav"), flac = dir.file("door.flac");
    writeAudio(floats, sine(22050, 1, 0.1, 400, 0.3), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The samples are ordinary 24-bit integers; it is the extensible header, format 65534, that
    // keeps the file from counting as plain PCM.
    writeAudio(extensible, sine(22050, 1, 0.1, 400, 0.3), SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
    writeAudio(flac, sine(22050, 1, 0.1, 400, 0.3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The hint offers both ways out. The message for the FLAC file ends differently and names
    // --convert alone, since its bytes are no WAV file that could be taken as they are.
    const std::string takeIt = ": --convert converts it, --as-is takes its bytes as they are\n";
    const FailureCase cases[] = {
        {{"replace", archive, "2", floats}, 1,
         "zumel-cli: " + floats + ": not a plain PCM WAV file (22050 Hz, 1 channel, 32-bit float (format 3))" + takeIt},
        {{"replace", archive, "2", extensible}, 1,
         "zumel-cli: " + extensible + ": not a plain PCM WAV file (22050 Hz, 1 channel, 24-bit extensible PCM (format 65534))" + takeIt},
        {{"replace", archive, "2", flac}, 1,
         "zumel-cli: " + flac + ": it is a FLAC file, not a WAV file; --convert converts it\n"},
        {{"replace", archive, "2", floats, "--as-is", "--strict"}, 1, "(--strict): nothing written"},
        {{"replace", archive, "2", floats, "--as-is", "--convert"}, 2, "zumel-cli: replace: --as-is and --convert cannot be given together\n"},
    };
    expectFailures(cases);

    // The same arguments with --strict were refused above; without it the mismatch is a warning
    // that names the file's format and that of the entry it replaces.
    CliResult taken = run({"replace", archive, "2", floats, "--as-is"});
    ASSERT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.err, "zumel-cli: warning: " + floats +
                             ": not a plain PCM WAV file (22050 Hz, 1 channel, 32-bit float (format 3)), taken as it is; "
                             "entry 002 is 22050 Hz, 1 channel, 16-bit PCM\n");
    // Taken as it is means byte for byte, header included, with no rewriting on the way into the
    // archive.
    EXPECT_EQ(entryBytes(readFile(archive), 2), readFile(floats));

    // Entry 3 is used because entry 2 now holds floats and could no longer give a format to
    // convert to.
    ASSERT_EQ(run({"replace", archive, "3", extensible, "--convert"}).status, 0);
    Bytes entry = entryBytes(readFile(archive), 3);
    EXPECT_TRUE(inspectWAV(entry.data(), entry.size()).isPlainPCM());
}

// A float WAV can hold samples that are no numbers: every path that decodes audio refuses such a
// file with its own reason, matching loudness included, and writes nothing.
TEST_F(ConvertTest, SamplesThatAreNotNumbersAreRefused)
{
    const Signal tone = sine(22050, 1, 0.5, 440, 0.5);
    struct Case {
        const char* name;
        float odd;
    };
    const Case cases[] = {{"NaN", std::nanf("")}, {"infinity", INFINITY}, {"minus infinity", -INFINITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal odd = tone;
        // Half a second at 22050 Hz is 11025 mono samples, so index 5000 is in range and lies near
        // the middle. A check of the first samples alone would miss it.
        odd.samples[5000] = c.odd;
        const fs::path folder = dir.path() / "new";
        // Import reads the whole folder, so it is emptied to leave 002.wav as the one file there.
        // On the first pass nothing exists yet, which remove_all accepts.
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string file = (folder / "002.wav").string();
        writeAudio(file, odd, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // One text serves all commands, so matching loudness must not replace the reason with one
        // of its own, such as a level it could not measure.
        const std::string refused = "zumel-cli: cannot convert " + file + ": it holds samples that are not numbers\n";
        const FailureCase failures[] = {
            {{"convert", file, dir.file("out.wav")}, 1, refused},
            {{"replace", archive, "2", file, "--convert"}, 1, refused},
            {{"replace", archive, "2", file, "--convert", "--match-loudness"}, 1, refused},
            {{"import", archive, folder.string(), "--convert"}, 1, refused},
        };
        expectFailures(failures);
        // The dummy driver rules out a missing sound device as the cause of the failure, and err
        // is compared whole, so play must say this reason and nothing else.
        CliResult played = run({"play", file}, [] { ::setenv("SDL_AUDIODRIVER", "dummy", 1); });
        EXPECT_EQ(played.status, 1);
        EXPECT_EQ(played.err, refused);
        EXPECT_FALSE(fs::exists(dir.file("out.wav")));
    }
}

} // namespace

namespace {

// A clipped source is said before any gain hides it, at full scale or lowered after, in each
// command that converts; --strict refuses it. A clean source says nothing of it.
TEST_F(ConvertTest, AClippedSourceIsSaidBeforeAGainHidesIt)
{
    const Signal spoken = speech("The castle gate opens slowly.", dir.path().string());
    const std::string clipped = dir.file("clipped.flac"), lowered = dir.file("lowered.flac"), clean = dir.file("clean.flac");
    // A gain of 12 dB makes the speech about four times as large, which cuts its peaks flat at
    // full scale. The further -6 dB in lowered.flac halves the result, so its flat peaks lie near
    // half scale, where a test for full scale alone would not see them.
    writeAudio(clipped, soxed(spoken, "{out} gain 12", dir.path()), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeAudio(lowered, soxed(spoken, "{out} gain 12 gain -6", dir.path()), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeAudio(clean, spoken, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string out = dir.file("out.drs"), wav = dir.file("out.wav");
    // Clipped and dithered after, by sox: the flat peaks lie at full scale.
    const std::pair<std::string, std::string> sources[] = {{clipped, " is clipped: "}, {lowered, " is clipped below full scale: "}};
    for (const auto& [source, words] : sources) {
        SCOPED_TRACE(source);
        // Both commands also match loudness, a gain that could move the flat peaks, so the warning
        // must rest on the source as read. The replace runs write out.drs repeatedly without
        // --force, while convert needs it for out.wav.
        for (const std::vector<std::string>& args :
             {std::vector<std::string> {"replace", archive, "4", source, "--convert", "--match-loudness", "-o", out},
              std::vector<std::string> {"convert", source, wav, "--like", archive + ":4", "--match-loudness", "--force"}}) {
            const CliResult result = run(args);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.err.find("zumel-cli: warning: " + source + words), std::string::npos) << result.err;
        }
        // Strict turns the same warning into a failure. It gets an output name of its own, because
        // out.drs already exists from the runs above and could not show that nothing was written.
        const CliResult strict = run({"replace", archive, "4", source, "--convert", "--strict", "-o", dir.file("strict.drs")});
        EXPECT_EQ(strict.status, 1);
        EXPECT_NE(strict.err.find(source + words), std::string::npos) << strict.err;
        EXPECT_FALSE(fs::exists(dir.file("strict.drs")));
    }
    const CliResult fine = run({"replace", archive, "4", clean, "--convert", "-o", out});
    EXPECT_EQ(fine.status, 0);
    // The whole of err is searched for the bare word, so both forms of the warning are ruled out
    // while other messages may still appear.
    EXPECT_EQ(fine.err.find("clipped"), std::string::npos) << fine.err;
}

} // namespace
