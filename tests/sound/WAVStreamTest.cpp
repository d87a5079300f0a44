/*
 * Checks how TWAVStream summarises, replaces and refuses sound data. An entry starts as a view of
 * bytes that the test owns, so the buffer is declared before the entry and outlives it.
 * LoadFromWAVFile swaps that view for a copy of a file's bytes and raises OnChange, while a
 * refused file must leave bytes, texts and handler calls untouched. Failures are compared by their
 * message through failureOf.
 */
#include "sound/WAVStream.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fixtures;

namespace {

// Records the sender of every OnChange the entry raises from here on; changes made before it is
// constructed are not counted.
struct ChangeCounter {
    explicit ChangeCounter(TWAVStream& entry)
    {
        // The handler keeps a pointer to this counter, so the counter must stay where it is for as
        // long as the entry may still raise a change.
        entry.OnChange = [this](TObject* sender) { senders.push_back(sender); };
    }
    std::vector<TObject*> senders;
};

// A heap block of exactly the entry's size, so that any read past its end is caught by ASan.
struct ExactBlock {
    // For an empty input this still gives a non-null pointer to a block of length zero, which no
    // read may touch.
    explicit ExactBlock(const Bytes& bytes) : data(std::make_unique<std::uint8_t[]>(bytes.size()))
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::unique_ptr<std::uint8_t[]> data;
};

// The summary reads the canonical header's fixed offsets and nothing else: whatever lies there is
// shown, also where it is not what a WAV file means.
TEST(WAVStream, SummaryTextsFollowTheFixedHeaderOffsets)
{
    struct Case {
        const char* name;
        WavSpec spec;
        std::int32_t channels;
        const char* rate;
        const char* tag;
        const char* fmt;
    };
    // The extra chunk's length stands at offset 16, where the fmt length is expected, and its
    // bytes fill offsets 20 to 29. The channel count is thus 0x7878, and the rate 0x78787878 =
    // 2021161080, which is shown as 2021161 kHz.
    const Case cases[] = {
        {"mono PCM", {.sampleRate = 22050}, 1, "22 kHz", "PCM", "16 bytes"},
        {"a rate under a thousand drops to 0", {.sampleRate = 999, .channels = 2}, 2, "0 kHz", "PCM", "16 bytes"},
        {"floats are no PCM", {.sampleRate = 44100, .channels = 2, .formatTag = 3, .bitsPerSample = 32}, 2, "44 kHz",
         "UNKNOWN", "16 bytes"},
        {"tag 257", {.formatTag = 257}, 1, "22 kHz", "UNKNOWN", "16 bytes"},
        {"the extensible header", {.formatTag = 65534, .fmtLength = 18}, 1, "22 kHz", "UNKNOWN", "18 bytes"},
        {"a negative rate is shown as stored", {.sampleRate = -48000}, 1, "-48 kHz", "PCM", "16 bytes"},
        {"no channels", {.channels = 0}, 0, "22 kHz", "PCM", "16 bytes"},
        // A chunk before fmt: the fixed offsets read its length and its bytes ('x' is 0x78).
        {"a chunk before fmt", {.chunkBeforeFmt = Bytes(10, 'x')}, 0x7878, "2021161 kHz", "UNKNOWN", "10 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry only views these bytes, so the buffer needs a name and must live through the
        // checks below.
        Bytes wav = makeWav(c.spec);
        TWAVStream entry(wav.data(), static_cast<std::int32_t>(wav.size()), "name");
        EXPECT_EQ(entry.Channels(), c.channels);
        EXPECT_EQ(entry.SampleRateText(), c.rate);
        EXPECT_EQ(entry.FormatTagText(), c.tag);
        EXPECT_EQ(entry.HeaderLengthText(), c.fmt);
        EXPECT_EQ(entry.SourceFile(), "name");
        EXPECT_EQ(entry.Description(), "");
        EXPECT_EQ(entry.Offset(), 0);
    }
}

TEST(WAVStream, SizeTextCountsThousandsOfBytes)
{
    // The division by 1000 drops the remainder: 1999 bytes are still 1 KB, and the unit changes
    // exactly at 1000.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0 bytes"}, {36, "36 bytes"}, {999, "999 bytes"}, {1000, "1 KB"}, {1999, "1 KB"}, {123456, "123 KB"}};
    for (auto [size, text] : cases) {
        Bytes bytes = makeToneWav(8000, 1, 0);
        // Small sizes cut the 44-byte header short and large ones pad it with zeros; the text
        // depends on the size alone.
        bytes.resize(static_cast<std::size_t>(size), 0);
        ExactBlock block(bytes);
        TWAVStream entry(block.data.get(), size, "x");
        EXPECT_EQ(entry.SizeText(), text) << size;
    }
}

TEST(WAVStream, EntriesShorterThanTheHeaderReadOnlyTheirOwnBytes)
{
    Bytes wav = makeWav({.sampleRate = 11025, .channels = 2});
    // 20 ends right before the format tag and 23 splits the two-byte channel count. 35 already
    // holds the channel count and the rate in full, yet the summary must still read as zeros: a
    // header is taken whole or not at all.
    for (std::int32_t size : {1, 4, 20, 23, 35}) {
        ExactBlock block(Bytes(wav.begin(), wav.begin() + size));
        TWAVStream entry(block.data.get(), size, "short");
        // Parsing on request must stay inside the block too, and must not fail on a short entry.
        entry.ParseHeader();
        EXPECT_EQ(entry.SizeText(), std::to_string(size) + " bytes");
        EXPECT_EQ(entry.Channels(), 0) << size;
        EXPECT_EQ(entry.SampleRateText(), "0 kHz") << size;
        EXPECT_EQ(entry.HeaderLengthText(), "0 bytes") << size;
        EXPECT_EQ(entry.FormatTagText(), "UNKNOWN") << size;
    }
}

TEST(WAVStream, PlayOfAnEmptyEntryIsAnInvalidWAVFile)
{
    // A null pointer with size 0 is a valid empty entry; only playing it fails.
    TWAVStream empty(nullptr, 0, "0");
    EXPECT_EQ(empty.SizeText(), "0 bytes");
    EXPECT_EQ(failureOf([&] { empty.Play(); }), "Invalid WAV file.");
}

TEST(WAVStream, LoadFromWAVFileCopiesTheFileAndLeavesTheViewedBytesAlone)
{
    TempDir dir;
    Bytes original = makeToneWav(22050, 1, 100);
    // A second copy to compare with, because the entry points into `original` itself and a load
    // that wrote through that pointer would change it.
    const Bytes untouched = original;
    Bytes first = makeToneWav(44100, 2, 400);
    Bytes second = makeWav({.sampleRate = 8000, .chunkBeforeFmt = Bytes(10, 'x')});
    writeFile(dir.file("first.wav"), first);
    writeFile(dir.file("second.wav"), second);

    TWAVStream entry(original.data(), static_cast<std::int32_t>(original.size()), "4");
    entry.SetDescription("kept");
    // Attached after SetDescription, so that the one sender expected below can only come from the
    // load.
    ChangeCounter changes(entry);
    std::string firstName = dir.file("first.wav");
    entry.LoadFromWAVFile(firstName);

    EXPECT_EQ(original, untouched);
    EXPECT_NE(entry.Memory(), original.data()) << "the entry holds a copy of its own";
    EXPECT_EQ(entryBytes(entry), first);
    EXPECT_EQ(entry.SourceFile(), firstName);
    EXPECT_EQ(entry.Description(), "kept");
    EXPECT_EQ(entry.Offset(), 0);
    EXPECT_EQ(entry.Channels(), 2);
    EXPECT_EQ(entry.SampleRateText(), "44 kHz");
    // 400 frames of two 16-bit channels and the 44-byte header make 1644 bytes, shown as 1 KB.
    EXPECT_EQ(entry.SizeText(), std::to_string(first.size() / 1000) + " KB");
    EXPECT_EQ(changes.senders, std::vector<TObject*>{&entry});

    // A chunk before "fmt " is accepted; the summary shows what lies at the fixed offsets.
    entry.LoadFromWAVFile(dir.file("second.wav"));
    EXPECT_EQ(entryBytes(entry), second);
    EXPECT_EQ(entry.HeaderLengthText(), "10 bytes"); // the LIST chunk's length
    EXPECT_EQ(entry.FormatTagText(), "UNKNOWN");
    // Each successful load raises the event once.
    EXPECT_EQ(changes.senders.size(), 2u);
}

TEST(WAVStream, RejectedReplacementsLeaveTheEntryAsItWas)
{
    TempDir dir;
    struct Case {
        const char* name;
        Bytes content; // empty: no file is made
        const char* failure;
    };
    // The first four bytes must be exactly "RIFF": lower case, the RIFX variant and a file too
    // short to hold them are refused alike.
    const Case cases[] = {
        {"lower.wav", Bytes{'r', 'i', 'f', 'f', 0, 0, 0, 0}, "Invalid WAV file."},
        {"rifx.wav", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0}, "Invalid WAV file."},
        {"three.wav", Bytes{'R', 'I', 'F'}, "Invalid WAV file."},
        {"missing.wav", Bytes{}, "Cannot open file "},
    };
    Bytes original = makeToneWav(22050, 1, 10);
    // The same entry goes through all the cases, so each refusal is tried on what the one before
    // it left behind.
    TWAVStream entry(original.data(), static_cast<std::int32_t>(original.size()), "9");
    entry.SetDescription("desc");
    ChangeCounter changes(entry);
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        if (!c.content.empty())
            writeFile(path, c.content);
        std::string failure = failureOf([&] { entry.LoadFromWAVFile(path); });
        // Only the missing file's message ends with the path; the others are compared as they
        // stand.
        EXPECT_EQ(failure, c.content.empty() ? c.failure + path : std::string(c.failure)) << c.name;
        // The same pointer, not just equal bytes: the entry still views the caller's buffer.
        EXPECT_EQ(entry.Memory(), original.data());
        EXPECT_EQ(entry.SourceFile(), "9");
        EXPECT_EQ(entry.Description(), "desc");
        EXPECT_EQ(entry.SampleRateText(), "22 kHz");
    }
    EXPECT_TRUE(changes.senders.empty());
}

TEST(WAVStream, AReplacementThatIsNotARegularFileIsRefusedAtOnce)
{
    TempDir dir;
    std::string fifo = dir.file("pipe.wav");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A load
    // that opened it without asking what it is would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes original = makeToneWav(22050, 1, 10);
    TWAVStream entry(original.data(), static_cast<std::int32_t>(original.size()), "4");
    ChangeCounter changes(entry);
    EXPECT_EQ(failureOf([&] { entry.LoadFromWAVFile(fifo); }), "Cannot open file " + fifo + ": it is not a regular file");
    // The static check refuses the pipe by itself, with the same message as the load.
    EXPECT_EQ(failureOf([&] { TWAVStream::IsRIFFFile(fifo); }), "Cannot open file " + fifo + ": it is not a regular file");
    EXPECT_EQ(entry.Memory(), original.data());
    EXPECT_TRUE(changes.senders.empty());
}

TEST(WAVStream, ARIFFFileWithoutAWAVEFormIsTakenWhole)
{
    TempDir dir;
    // Seven bytes that begin with "RIFF" are enough to be accepted. They are too few for a header,
    // so the summary falls back to UNKNOWN.
    Bytes odd = {'R', 'I', 'F', 'F', 1, 2, 3};
    writeFile(dir.file("odd.wav"), odd);
    TWAVStream entry(nullptr, 0, "0");
    entry.LoadFromWAVFile(dir.file("odd.wav"));
    EXPECT_EQ(entryBytes(entry), odd);
    EXPECT_EQ(entry.SizeText(), "7 bytes");
    EXPECT_EQ(entry.FormatTagText(), "UNKNOWN");
}

TEST(WAVStream, SetDescriptionRaisesOnChangeEveryTimeWhenAssigned)
{
    // With no handler assigned, the change must go through without calling the empty OnChange.
    TWAVStream quiet(nullptr, 0, "0");
    quiet.SetDescription("no handler");
    EXPECT_EQ(quiet.Description(), "no handler");

    TWAVStream entry(nullptr, 0, "1");
    ChangeCounter changes(entry);
    entry.SetDescription("same");
    // Setting an equal text counts as a change again; the old and new descriptions are not
    // compared.
    entry.SetDescription("same");
    EXPECT_EQ(changes.senders.size(), 2u);
}

TEST(WAVStream, ReadsARealWAVFileFromTheSystem)
{
    // A file that the fixtures did not build, so its header checks the fixed offsets
    // independently; the test is skipped where the file is not installed.
    const std::string path = "/usr/share/sounds/alsa/Front_Center.wav";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " comes with alsa-utils";
    TWAVStream entry(nullptr, 0, "0");
    entry.LoadFromWAVFile(path);
    EXPECT_EQ(entry.FormatTagText(), "PCM");
    EXPECT_EQ(entry.Channels(), 1);
    EXPECT_EQ(entry.SampleRateText(), "48 kHz");
    EXPECT_EQ(entry.HeaderLengthText(), "16 bytes");
}

} // namespace
