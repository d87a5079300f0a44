// Opens arbitrary bytes as an archive and renders it as `list --json` and `check` would, then
// checks what a terminal and a script rely on: the JSON is valid UTF-8 and reads back, and no
// line of findings carries a control byte. Any failure aborts, which the fuzzer reports.

#include "facts/ArchiveFindings.h"
#include "facts/Json.h"
#include "fuzz/FuzzedArchive.h"

#include <string>

namespace {

using fuzzing::require;

bool printable(const std::string& line)
{
    for (unsigned char byte : line)
        if (byte < 0x20 || byte == 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzing::scratchPath("check");
    LoadedArchive loaded {path, {}};
    const TDRSObject& archive = loaded.archive;
    if (!fuzzing::openFuzzedBytes(data, size, path, loaded.archive))
        return 0;

    // dump() raises on text that is not UTF-8; parse() checks what it wrote.
    Json document = jsonDocument("list");
    document["archive"] = archiveJson(loaded);
    for (int i = 0; i < DRSEntryCount; ++i)
        document["entries"].push_back(entryJson(archive, i));
    require(Json::parse(document.dump())["entries"].size() == DRSEntryCount);
    for (const Finding& problem : archiveProblems(archive))
        require(printable(problem.line()));
    return 0;
}
