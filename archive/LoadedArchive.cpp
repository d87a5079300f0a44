#include "archive/LoadedArchive.h"

#include "platform/Exception.h"

void loadArchive(LoadedArchive& loaded, const std::string& path, FileAccess access)
{
    loaded.path = path;
    TDRSObject& archive = loaded.archive;
    // A command ends soon after it loaded an archive and writes only new files: mapping the
    // archive reads just the pages it uses, not the sounds it replaces or never looks at.
    archive.setLoading(FileLoading::Map);
    try {
        switch (access) {
        case FileAccess::Read:
            archive.OpenReadOnly(path);
            break;
        case FileAccess::Edit:
            archive.Open(path);
            break;
        case FileAccess::Trial:
            archive.OpenForTrial(path);
            break;
        }
    } catch (const Exception& failure) {
        throw Exception("cannot open " + path + ": " + failure.reason(), failure.reason(), path);
    }
}
