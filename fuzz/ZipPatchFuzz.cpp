// Takes arbitrary bytes as a patch's zip file, as import does: it is taken apart and planned, or
// refused with a reason. Never a crash, and never a file left in the temporary folder it was
// taken apart in. Any other outcome aborts, which the fuzzer reports.

#include "edit/ZipPatch.h"
#include "fuzz/Require.h"
#include "tests/fixtures/Fixtures.h"

#include <cstdlib>
#include <filesystem>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The zip's name, and a temporary folder of the fuzzer's own, watched for leftovers.
struct Setting {
    Setting()
    {
        fs::create_directory(temporary);
        ::setenv("TMPDIR", temporary.c_str(), 1);
    }
    TempDir dir;
    std::string zip = dir.file("patch.zip");
    fs::path temporary = dir.path() / "tmp";
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Setting setting;
    writeFile(setting.zip, Bytes(data, data + size));
    try {
        const ZipPatch patch(setting.zip, false);
        require(patch.plan().patch.has_value());
        for (const Replacement& file : patch.plan().files)
            require(file.index >= 0 && file.index < DRSEntryCount);
    } catch (const Exception&) {
    }
    require(fs::is_empty(setting.temporary));
    return 0;
}
