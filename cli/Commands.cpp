#include "cli/Commands.h"

#include <filesystem>

namespace {

int status = 0;

} // namespace

void setCommandStatus(int value) { status = value; }

int commandStatus() { return status; }

void loadArchive(TDRSObject& archive, const std::string& path, FileAccess access)
{
    // A command ends soon after it loaded an archive and writes only new files: mapping the
    // archive reads just the pages it uses, not the sounds it replaces or never looks at.
    archive.setLoading(FileLoading::Map);
    try {
        access == FileAccess::Edit ? archive.Open(path) : archive.OpenReadOnly(path);
    } catch (const Exception& failure) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            throw Exception(std::string(failure.what()) + " (a folder)");
        throw;
    }
}
