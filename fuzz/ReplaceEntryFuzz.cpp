// Replaces an entry of a canonical archive with arbitrary bytes taken as a WAV file, describes
// it, rebuilds, saves as a new file and reopens that file, then checks what a user relies on:
// every byte of every entry, a directory that describes the data, the new file's editor lock,
// and no temporary file left beside it. Any mismatch aborts, which the fuzzer reports.

#include "archive/Canonical.h"
#include "fuzz/Require.h"
#include "platform/Exception.h"
#include "tests/fixtures/Fixtures.h"

#include <filesystem>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

struct Setting {
    Setting() { writeFile(source, original); }
    TempDir dir;
    std::vector<Bytes> entries = sampleEntries();
    Bytes original = makeDrs(entries);
    std::string source = dir.file("sounds.drs");
    std::string replacement = dir.file("new.wav");
    std::string saved = dir.file("saved.drs");
    ScriptedPrompter quiet; // answers the save-as message
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setting setting;
    // The first byte picks the entry; the rest is the file put in its place.
    if (size == 0)
        return 0;
    const std::int32_t index = data[0] % DRSEntryCount;
    const Bytes wav(data + 1, data + size);
    writeFile(setting.replacement, wav);

    TDRSObject archive;
    archive.OnModified = [](TObject*) {};
    archive.Open(setting.source);
    std::vector<Bytes> expected = setting.entries;
    try {
        archive.Sounds(index)->LoadFromWAVFile(setting.replacement);
        expected[static_cast<std::size_t>(index)] = wav;
    } catch (const Exception&) {
        require(wav.size() < 4 || !std::equal(wav.begin(), wav.begin() + 4, "RIFF"));
    }
    archive.Sounds(index)->SetDescription(std::string(wav.begin(), wav.begin() + std::min<std::size_t>(wav.size(), 16)));
    archive.RebuildDirectory();
    archive.SaveAs(setting.saved);
    archive.Close();
    // What the save said is not kept: an input must free what it allocates, or libFuzzer goes
    // looking for a leak after every run.
    setting.quiet.informed.clear();
    setting.quiet.informed.shrink_to_fit();

    TDRSObject reopened;
    reopened.Open(setting.saved);
    const Bytes file = readFile(setting.saved);
    require(departuresFromCanonical(reopened.Header(), static_cast<std::int64_t>(file.size())).empty());
    for (std::int32_t i = 0; i < DRSEntryCount; ++i) {
        require(entryBytes(file, i) == expected[static_cast<std::size_t>(i)]);
        require(entryBytes(*reopened.Sounds(i)) == expected[static_cast<std::size_t>(i)]);
    }
    require(std::equal(file.begin(), file.begin() + DRSDirectoryOffset, setting.original.begin()));

    TDRSObject second;
    require(failureOf([&] { second.Open(setting.saved); }).ends_with("another editor has it open"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(setting.dir.path()))
        ++files;
    require(files == 3); // the source, the replacement and the saved archive
    return 0;
}
