// Opens arbitrary bytes as an archive and computes what a report page knows of it: every entry's
// measures and flags, as check --audio and report compute them, and a review of a change to it
// (a few of its entries swapped), spectrograms included, and judges it as check --audio does. Both pages are written to memory and their
// JSON read back. A page must be whole, a flag's words printable, and no figure a number that is
// none; any failure aborts, which the fuzzer reports.

#include "fuzz/FuzzedArchive.h"
#include "platform/PrintableText.h"
#include "report/HtmlPages.h"
#include "report/JsonReport.h"
#include "tests/fixtures/Fixtures.h"

#include <cmath>
#include <string>

namespace {

using fuzzing::require;

// The archive with its first entries swapped with its last ones, opened from `path`: a change of
// a few entries, each of them the fuzzed archive's own.
bool openChanged(const TDRSObject& archive, const std::string& path, TDRSObject& changed)
{
    std::vector<fixtures::Bytes> entries;
    for (int i = 0; i < DRSEntryCount; ++i)
        entries.push_back(fixtures::entryBytes(*archive.Sounds(i)));
    for (std::size_t i = 0; i < 4; ++i)
        std::swap(entries[i], entries[entries.size() - 1 - i]);
    fixtures::writeFile(path, fixtures::makeDrs(entries));
    return fuzzing::openAndRemove(path, changed); // false for entries that together pass 2 GiB
}

void checkFlags(const std::vector<AudioFlag>& flags)
{
    for (const AudioFlag& flag : flags) {
        require(printableText(flag.text) == flag.text);
        require(!flag.value || std::isfinite(*flag.value));
    }
}

void checkPage(const PageInMemory& page, const Json& document)
{
    require(page.page().starts_with("<!DOCTYPE html>") && page.page().ends_with("</html>\n"));
    require(Json::parse(document.dump())["schema"] == JsonSchema);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzing::scratchPath("fuzzed");
    LoadedArchive archive {path, {}};
    if (!fuzzing::openFuzzedBytes(data, size, path, archive.archive))
        return 0;

    const ArchiveReport report = reportArchive(archive, JudgingRules {});
    checkFlags(report.flags());
    // check --audio judges without the page's waveforms and hashes, and finds what the page does.
    std::vector<std::string> judged, shown;
    for (const AudioFlag& flag : judgeArchive(archive.archive, JudgingRules {}).flags())
        judged.push_back(flag.line());
    for (const AudioFlag& flag : report.flags())
        shown.push_back(flag.line());
    require(judged == shown);
    PageInMemory archivePage;
    renderArchivePage(report, {}, archivePage);
    checkPage(archivePage, archiveReportJson(report));

    static const std::string changedPath = fuzzing::scratchPath("changed");
    LoadedArchive changed {changedPath, {}};
    if (!openChanged(archive.archive, changedPath, changed.archive))
        return 0;
    const Review review = reviewChange(archive, changed, JudgingRules {});
    checkFlags(review.changedFlags());
    PageInMemory reviewPage;
    renderReviewPage(review, {false, "sounds"}, reviewPage);
    checkPage(reviewPage, reviewJson(review));
    return 0;
}
