// What the facts room says about archives, asked in process: check's findings, diff's comparison,
// and the hashes that tell archives apart, each on an archive made to show its case.

#include "facts/ArchiveFacts.h"
#include "facts/ArchiveFindings.h"
#include "facts/Comparison.h"
#include "facts/Hashes.h"
#include "tests/fixtures/Fixtures.h"

#include "archive/EntryNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace fixtures;

namespace {

// Each test gets its own temporary folder and its own copy of the sample entries, as the framework
// builds a new fixture for every test. A test changes entries, has them packed into an archive
// image, loads that through a real file and asks the facts code about the result.
class FactsTest : public testing::Test {
protected:
    // The archive of `image`, loaded from a file as a command loads it.
    std::unique_ptr<LoadedArchive> load(const Bytes& image, const std::string& name = "sounds.drs")
    {
        // A second load under the same name overwrites the first one's file, so tests that keep
        // two archives open give each its own name.
        writeFile(dir.file(name), image);
        auto loaded = std::make_unique<LoadedArchive>();
        loadArchive(*loaded, dir.file(name), FileAccess::Read);
        return loaded;
    }
    static std::vector<std::string> linesOf(const std::vector<Finding>& findings)
    {
        std::vector<std::string> lines;
        for (const Finding& finding : findings)
            lines.push_back(finding.line());
        return lines;
    }

    TempDir dir;
    std::vector<Bytes> entries = sampleEntries();
};

TEST_F(FactsTest, FindingsNameTheDirectoryOrTheEntryAndSayWhatIsWrong)
{
    struct Case {
        const char* what;
        std::function<Bytes(std::vector<Bytes>&)> make;
        // Only the start is compared, so "directory: " accepts whatever wording follows it.
        std::vector<std::string> expected; // the start of each line found, in order
    };
    const std::vector<Case> cases = {
        {"canonical", [](std::vector<Bytes>& e) { return makeDrs(e); }, {}},
        {"bytes after the last entry",
         [](std::vector<Bytes>& e) { return makeDrs(e, {{}, 0, 7, {}}); },
         {"directory: "}},
        {"an entry that is not PCM",
         [](std::vector<Bytes>& e) {
             // The third value is the format tag, which comes back in the expected line as "format
             // tag 3".
             e[17] = makeWav({22050, 1, 3, 32, 16, Bytes(64, 0), {}});
             return makeDrs(e);
         },
         {"entry 017: not PCM (format tag 3)"}},
        {"an entry that is no WAV",
         [](std::vector<Bytes>& e) {
             e[3] = Bytes(40, 'x');
             return makeDrs(e);
         },
         {"entry 003: not a RIFF file"}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, since make changes the entries it is given: the bad entry 17
        // must not still be there when entry 3 is tested.
        std::vector<Bytes> made = entries;
        // The loaded archive is a temporary that lives until the end of this statement; the lines
        // are strings of their own and outlast it.
        const std::vector<std::string> lines = linesOf(archiveProblems(load(c.make(made))->archive));
        // This stops the test on a mismatch, because the loop below indexes the expected lines by
        // the number found.
        ASSERT_EQ(lines.size(), c.expected.size()) << c.what << ": " << testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.expected[i], 0), 0u) << c.what << ": " << lines[i];
    }
}

TEST_F(FactsTest, AComparisonListsTheEntriesWhoseBytesDifferAndCountsTheRest)
{
    const auto before = load(makeDrs(entries), "old.drs");
    EXPECT_TRUE(compareArchives(before->archive, before->archive).alike());

    std::vector<Bytes> changed = entries;
    // Two of the 144 entries change, one near each end, which leaves the 142 identical ones that
    // the last line must count.
    changed[3] = makeToneWav(11025, 1, 300);
    changed[140] = makeToneWav(44100, 2, 50);
    const auto after = load(makeDrs(changed), "new.drs");
    const Comparison comparison = compareArchives(before->archive, after->archive);
    EXPECT_EQ(comparison.differing, (std::vector<int> {3, 140}));
    EXPECT_TRUE(comparison.header.empty());
    const std::vector<std::string> lines = comparisonLines(comparison, before->archive, after->archive);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "142 entries identical, 2 different");
    // Entry 3 is written as 003, and exactly one line may contain those digits.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("003") != line.npos; }),
              1);
}

TEST_F(FactsTest, TheHashOfASaveIsOfTheCanonicalFileItWrites)
{
    const Bytes canonical = makeDrs(entries);
    const auto tidy = load(canonical, "tidy.drs");
    const auto untidy = load(makeDrs(entries, {{}, 5, 9, {}}), "untidy.drs");
    const std::string canonicalSha = sha256Hex(canonical.data(), canonical.size());

    EXPECT_TRUE(archiveFacts(*tidy).canonical);
    EXPECT_EQ(archiveFacts(*tidy).sha256, canonicalSha);
    // For an archive already canonical, the hash of a save equals the hash of the file as loaded.
    EXPECT_EQ(savedSha256Hex(tidy->archive), canonicalSha);

    const ArchiveFacts facts = archiveFacts(*untidy);
    EXPECT_FALSE(facts.canonical);
    EXPECT_NE(facts.sha256, canonicalSha);
    // The handler is in place before the rebuild changes the archive, and does nothing because
    // this test needs no notice of it.
    untidy->archive.OnModified = [](TObject*) {};
    untidy->archive.RebuildDirectory();
    EXPECT_EQ(savedSha256Hex(untidy->archive), canonicalSha) << "a save lays the entries out back to back";
    // The rebuild may move an entry but must keep its bytes, so entry 17 still hashes as the
    // sample it was made from.
    EXPECT_EQ(sha256Hex(*untidy->archive.Sounds(17)), sha256Hex(entries[17].data(), entries[17].size()));
}

} // namespace
