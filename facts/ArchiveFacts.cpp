#include "facts/ArchiveFacts.h"

#include "archive/Canonical.h"
#include "facts/Hashes.h"

ArchiveFacts archiveFacts(const std::string& path, const TDRSObject& archive)
{
    return {path, archive.ImageSize(), sha256Hex(archive),
            departuresFromCanonical(archive.Header(), archive.ImageSize()).empty()};
}
