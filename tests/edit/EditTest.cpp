// The editing operations driven as a library, as a front end drives them: an archive in a
// temporary folder, the request as values, and what comes back (the result, the notices heard, the
// refusal raised, the file as saved) checked here.

#include "edit/Fixing.h"
#include "edit/Importing.h"
#include "edit/ZipPatch.h"
#include "edit/Replacing.h"
#include "tests/fixtures/Audio.h"
#include "tests/fixtures/Fixtures.h"

#include "archive/EntryNumbers.h"
#include "sound/WAVStream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class EditTest : public testing::Test {
protected:
    EditTest()
    {
        for (int i = 0; i < DRSEntryCount; ++i)
            entries.push_back(audioImage(sine(22050, 1, 0.3, 200 + 10 * i, 0.05), Pcm16, dir.path()));
        writeFile(archive, makeDrs(entries));
    }
    // Every notice heard, by kind.
    Listener listener()
    {
        Listener hears;
        hears.warning = [this](const Notice& notice) { heard[notice.kind].push_back(notice); };
        return hears;
    }
    template <typename Options> Options optionsFor() const
    {
        Options options;
        options.archive = archive;
        return options;
    }
    ReplacementPlan planOf(std::vector<Replacement> files) const
    {
        ReplacementPlan plan;
        plan.command = "replace";
        plan.files = std::move(files);
        return plan;
    }
    Bytes entryOf(const std::string& path, int index) { return entryBytes(readFile(path), index); }

    TempDir dir;
    std::string archive = dir.file("sounds.drs");
    std::vector<Bytes> entries;
    std::map<std::string, std::vector<Notice>> heard;
};

struct ReplaceCase {
    const char* name;
    Bytes file;
    ReplaceOptions options;
    const char* warned;  // the kind of notice heard, if any
    const char* refused; // the kind of problem that refuses the run, if any
};

// Each file for an entry, under each policy: taken and saved, warned of, or refused with the
// archive as it was; a dry run says the same and writes nothing.
TEST_F(EditTest, ReplacingTakesWarnsOrRefusesAndSavesAllOrNothing)
{
    const Bytes sameFormat = audioImage(sine(22050, 1, 0.4, 700, 0.1), Pcm16, dir.path());
    const Bytes otherFormat = audioImage(sine(44100, 2, 0.4, 700, 0.1), Pcm16, dir.path());
    const auto plain = optionsFor<ReplaceOptions>();
    ReplaceOptions strict = plain, dry = plain, converting = plain;
    strict.strict = true;
    dry.dryRun = true;
    converting.convert = true;
    const ReplaceCase cases[] = {
        {"a WAV of the entry's format", sameFormat, plain, nullptr, nullptr},
        {"another format", otherFormat, plain, "another-format", nullptr},
        {"another format under --strict", otherFormat, strict, nullptr, "another-format"},
        {"another format converted", otherFormat, converting, nullptr, nullptr},
        {"a dry run", sameFormat, dry, nullptr, nullptr},
        {"no WAV file", Bytes {'n', 'o', 'n', 'e'}, plain, nullptr, "not-wav"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        const Bytes before = makeDrs(entries);
        writeFile(archive, before);
        const std::string file = dir.file("new.wav");
        writeFile(file, c.file);
        const ReplacementPlan plan = planOf({{7, file}});
        if (c.refused) {
            try {
                replaceEntries(plan, c.options, listener());
                ADD_FAILURE() << "not refused";
            } catch (const Refusal& refusal) {
                ASSERT_EQ(refusal.problems().size(), 1u);
                EXPECT_EQ(refusal.problems().front().kind, c.refused);
                EXPECT_EQ(refusal.problems().front().entry, 7);
            }
            EXPECT_EQ(readFile(archive), before) << "a refusal writes nothing";
            continue;
        }
        const Replaced replaced = replaceEntries(plan, c.options, listener());
        ASSERT_EQ(replaced.records.size(), 1u);
        EXPECT_EQ(replaced.records.front().index, 7);
        EXPECT_EQ(heard.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_TRUE(heard.contains(c.warned));
        }
        if (c.options.dryRun) {
            EXPECT_FALSE(replaced.written());
            EXPECT_EQ(readFile(archive), before);
            continue;
        }
        const Bytes saved = entryOf(archive, 7);
        if (c.options.convert) {
            EXPECT_TRUE(inspectWAV(saved.data(), saved.size()).sameFormatAs(inspectWAV(entries[7].data(), entries[7].size())));
        } else {
            EXPECT_EQ(saved, c.file) << "the file's bytes, as they are";
        }
        for (int i : {0, 6, 8, 143})
            EXPECT_EQ(entryOf(archive, i), entries[std::size_t(i)]) << "entry " << i << " byte for byte";
    }
}

// A patch applies once: its files are taken byte for byte, and applied again nothing is written.
TEST_F(EditTest, APatchAppliesOnceAndAgainWritesNothing)
{
    std::vector<Bytes> changed = entries;
    changed[3] = audioImage(sine(22050, 1, 0.6, 900, 0.1), Pcm16, dir.path());
    const std::string newer = dir.file("newer.drs");
    writeFile(newer, makeDrs(changed));
    LoadedArchive oldArchive, newArchive;
    loadArchive(oldArchive, archive, FileAccess::Read);
    loadArchive(newArchive, newer, FileAccess::Read);
    const std::string file = dir.file("003.wav");
    writeFile(file, changed[3]);
    ReplacementPlan plan = planOf({{3, file}});
    plan.command = "import";
    plan.patch = makeManifest(oldArchive, newArchive, {3});
    const auto options = optionsFor<ReplaceOptions>();

    const Replaced first = replaceEntries(plan, options, listener());
    EXPECT_TRUE(first.isPatchedArchive()) << "the archive saved is the newer one, byte for byte";
    EXPECT_EQ(readFile(archive), readFile(newer));
    const Replaced again = replaceEntries(plan, options, listener());
    EXPECT_TRUE(again.nothingToDo());
    EXPECT_EQ(again.alreadyApplied, std::vector<int> {3});
    EXPECT_TRUE(heard.empty());
}

// fix mends what the judge flags, tells what it left, and a second run finds nothing to fix.
TEST_F(EditTest, FixingMendsWhatIsFlaggedAndASecondRunFindsNothing)
{
    entries[5] = audioImage(scaled(sine(22050, 1, 0.3, 500, 0.05), 0.05f), Pcm16, dir.path());
    Signal clipped = sine(22050, 1, 0.3, 220, 2.0);
    for (float& sample : clipped.samples)
        sample = std::clamp(sample, -1.0f, 1.0f);
    entries[9] = audioImage(clipped, Pcm16, dir.path());
    writeFile(archive, makeDrs(entries));
    auto options = optionsFor<FixOptions>();
    options.loudness = options.dc = options.trim = true;

    const Fixed fixed = fixArchive(options, listener());
    ASSERT_EQ(fixed.fixes.size(), 1u);
    EXPECT_EQ(fixed.fixes.front().index, 5);
    EXPECT_GT(fixed.fixes.front().plan.gain, 20);
    ASSERT_EQ(fixed.left.size(), 1u);
    EXPECT_EQ(fixed.left.front().index, 9);
    ASSERT_TRUE(heard.contains("left"));
    EXPECT_EQ(heard["left"].front().entry, 9);
    std::vector<double> levels;
    for (const Bytes& entry : entries)
        levels.push_back(loudness(readAudioImage(entry, dir.path())));
    std::nth_element(levels.begin(), levels.begin() + DRSEntryCount / 2, levels.end());
    EXPECT_NEAR(loudness(readAudioImage(entryOf(archive, 5), dir.path())), levels[DRSEntryCount / 2], 0.1)
        << "brought to the archive's median";

    const Bytes saved = readFile(archive);
    const Fixed again = fixArchive(options, listener());
    EXPECT_TRUE(again.fixes.empty());
    EXPECT_EQ(readFile(archive), saved);
}

// A sound whose ends move with each repair of it (29 samples of 8 bits resting at a level, with one
// click) keeps its silences, and fix says so of the entry it names.
TEST_F(EditTest, FixingSaysWhereItKeptTheSilences)
{
    Bytes samples(29, 144);
    samples[4] = 0;
    entries[20] = makeWav({.sampleRate = 8000, .bitsPerSample = 8, .samples = samples});
    writeFile(archive, makeDrs(entries));
    auto options = optionsFor<FixOptions>();
    options.loudness = options.dc = options.trim = true;
    options.chosen = {20};
    fixArchive(options, listener());
    ASSERT_TRUE(heard.contains("silences-kept")) << testing::PrintToString(heard.size());
    const Notice& kept = heard["silences-kept"].front();
    EXPECT_EQ(kept.entry, 20);
    EXPECT_EQ(kept.text, "entry 020: its silences left as they are: where it falls silent moves with each repair of it");
}

// An import's plan takes each file that names an entry, in entry order, and says of every other
// file why it is left alone or cannot be taken, before anything is read or written.
TEST_F(EditTest, AnImportPlansEveryFileOfItsFolderByItsName)
{
    const fs::path folder = dir.path() / "sounds";
    fs::create_directory(folder);
    for (const char* name : {"017.wav", "003.WAV", "notes.txt", "200.wav", "009.flac", "040.wav", "040.Wav"})
        writeFile(folder / name, entries[0]);

    const ReplacementPlan plan = importPlan(folder.string(), false);
    std::vector<std::pair<int, std::string>> files; // the name of 040's first file seen, whichever it is
    for (const Replacement& file : plan.files)
        files.emplace_back(file.index, file.index == 40 ? "040" : fs::path(file.file).filename().string());
    EXPECT_EQ(files, (std::vector<std::pair<int, std::string>> {{3, "003.WAV"}, {17, "017.wav"}, {40, "040"}}));
    std::vector<std::string> ignored;
    for (const Ignored& file : plan.ignored)
        ignored.push_back(file.file + ": " + file.reason);
    EXPECT_EQ(ignored, (std::vector<std::string> {"200.wav: outside 0 to 143", "notes.txt: not named NNN.wav"}));
    std::vector<std::pair<std::string, int>> refused;
    for (const Notice& problem : plan.refused)
        refused.emplace_back(problem.kind, problem.entry.value_or(-1));
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, int>> {{"needs-convert", 9}, {"two-files", 40}}));

    const ReplacementPlan converting = importPlan(folder.string(), true);
    EXPECT_EQ(converting.files.size(), 4u) << "with conversion, 009.flac names its entry";

    fs::create_directory(dir.path() / "empty");
    EXPECT_THROW(importPlan((dir.path() / "empty").string(), false), Exception);
    EXPECT_THROW(importPlan(archive, false), Exception) << "a file is no folder";
}

// A patch as one zip file applies as its folder does, and names its files by the zip; the zip of the
// same patch is the same bytes.
TEST_F(EditTest, AZipPatchAppliesAsItsFolderAndNamesItsFilesByTheZip)
{
    std::vector<Bytes> changed = entries;
    changed[3] = audioImage(sine(22050, 1, 0.6, 900, 0.1), Pcm16, dir.path());
    changed[17] = Bytes {'n', 'o', 't', ' ', 'R', 'I', 'F', 'F'};
    const std::string newer = dir.file("newer.drs");
    writeFile(newer, makeDrs(changed));
    LoadedArchive oldArchive, newArchive;
    loadArchive(oldArchive, archive, FileAccess::Read);
    loadArchive(newArchive, newer, FileAccess::Read);
    const std::string manifest = manifestJson(makeManifest(oldArchive, newArchive, {3, 17}, "voices", "")).dump(2);
    const std::vector<NamedContents> files = {{"003.wav", changed[3].data(), changed[3].size()},
                                              {"017.wav", changed[17].data(), changed[17].size()},
                                              {"manifest.json", manifest.data(), manifest.size()}};
    const std::vector<std::uint8_t> zip = zipOf(files);
    EXPECT_EQ(zipOf(files), zip) << "the same patch, the same bytes";
    const std::string zipFile = dir.file("voices.zip");
    writeFile(zipFile, zip);

    const ZipPatch patch(zipFile, false);
    ASSERT_TRUE(patch.plan().patch);
    EXPECT_EQ(patch.plan().patch->name, "voices");
    const Replaced done = patch.replace(optionsFor<ReplaceOptions>(), listener());
    EXPECT_TRUE(done.isPatchedArchive());
    EXPECT_EQ(readFile(archive), readFile(newer));
    ASSERT_EQ(done.records.size(), 2u);
    EXPECT_EQ(done.records[0].file, zipFile + ":003.wav");

    // A file changed inside the zip is named by the zip in the warning that says so.
    std::vector<NamedContents> edited = files;
    const Bytes other = audioImage(sine(22050, 1, 0.5, 300, 0.1), Pcm16, dir.path());
    edited[0] = {"003.wav", other.data(), other.size()};
    writeFile(zipFile, zipOf(edited));
    writeFile(archive, makeDrs(entries));
    ZipPatch(zipFile, false).replace(optionsFor<ReplaceOptions>(), listener());
    ASSERT_EQ(heard["changed-since-patch"].size(), 1u);
    EXPECT_EQ(heard["changed-since-patch"][0].text.rfind(zipFile + ":003.wav is not the file", 0), 0u)
        << heard["changed-since-patch"][0].text;
}

// A zip that is no patch's is refused before anything is written, naming it and why, and leaves
// nothing in the temporary folder: other names, paths out of the patch, a name twice, a link, a
// size that lies, more than a patch can hold, a zip without its manifest, no zip at all.
TEST_F(EditTest, AZipThatIsNoPatchIsRefusedAndLeavesNothing)
{
    const fs::path made = dir.path() / "zips";
    fs::create_directory(made);
    const std::string script = (dir.path() / "make.py").string();
    writeFile(script, [] {
        const std::string text = R"(import struct, sys, warnings, zipfile
warnings.simplefilter('ignore')
folder = sys.argv[1]
wav = open(sys.argv[2], 'rb').read()
manifest = b'{"schema": 1, "manifest": "patch", "old": {"path": "a", "sha256": "0"}, "new": {"path": "b", "sha256": "1"}, "entries": []}'
def make(name, files, method=zipfile.ZIP_STORED):
    with zipfile.ZipFile(folder + '/' + name, 'w', method) as z:
        for n, d in files:
            z.writestr(n, d)
make('other-name.zip', [('manifest.json', manifest), ('notes.txt', b'hi')])
make('out-of-the-patch.zip', [('manifest.json', manifest), ('../003.wav', wav)])
make('in-a-folder.zip', [('manifest.json', manifest), ('sounds/003.wav', wav)])
make('twice.zip', [('manifest.json', manifest), ('003.wav', wav), ('003.wav', wav)])
link = zipfile.ZipInfo('004.wav'); link.create_system = 3; link.external_attr = 0o120777 << 16
make('link.zip', [('manifest.json', manifest), (link, 'manifest.json')])
make('no-manifest.zip', [('003.wav', wav)])
make('bad-manifest.zip', [('manifest.json', b'not json'), ('003.wav', wav)])
make('lying-size.zip', [('manifest.json', manifest), ('003.wav', wav)])
data = bytearray(open(folder + '/lying-size.zip', 'rb').read())
for signature, size, name in ((b'PK\x03\x04', 22, 30), (b'PK\x01\x02', 24, 46)):
    at = data.find(signature)
    while at >= 0:
        length = struct.unpack_from('<H', data, at + name - 4)[0]
        if data[at + name:at + name + length] == b'003.wav':
            struct.pack_into('<I', data, at + size, 100)
        at = data.find(signature, at + 4)
open(folder + '/lying-size.zip', 'wb').write(data)
with zipfile.ZipFile(folder + '/too-large.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('manifest.json', manifest)
    with z.open('004.wav', 'w', force_zip64=True) as f:
        for _ in range(128):
            f.write(bytes(1 << 24))
open(folder + '/no-zip.zip', 'wb').write(b'just text')
)";
        return Bytes(text.begin(), text.end());
    }());
    writeFile(dir.file("003.wav"), entries[3]);
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + made.string() + "' '" + dir.file("003.wav") + "'").c_str()), 0);

    const fs::path temporary = dir.path() / "tmp";
    fs::create_directory(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const std::pair<const char*, const char*> cases[] = {
        {"other-name.zip", "it holds notes.txt, which is no file of a patch"},
        {"out-of-the-patch.zip", "it holds ../003.wav, which is no file of a patch"},
        {"in-a-folder.zip", "it holds sounds/003.wav, which is no file of a patch"},
        {"twice.zip", "it holds one name twice"},
        {"link.zip", "004.wav is a link or another special file, not a file"},
        {"no-manifest.zip", "it holds no manifest.json: it is no patch"},
        {"bad-manifest.zip", "ZIP:manifest.json is not a patch manifest: it is not JSON"},
        {"lying-size.zip", "it is a damaged zip file"},
        {"too-large.zip", "004.wav would take more bytes decompressed than a patch can hold"},
        {"no-zip.zip", "it is not a zip file"},
    };
    for (const auto& [name, why] : cases) {
        const std::string zip = (made / name).string();
        try {
            const ZipPatch patch(zip, false);
            ADD_FAILURE() << name << " is taken";
        } catch (const Exception& refused) {
            std::string expected = "cannot import " + zip + ": " + why;
            if (const std::size_t at = expected.find("ZIP:"); at != std::string::npos)
                expected.replace(at, 3, zip);
            EXPECT_EQ(std::string(refused.what()).rfind(expected, 0), 0u) << refused.what();
        }
        EXPECT_TRUE(fs::is_empty(temporary)) << name << " left its files behind";
    }
    if (before)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace
