/*
 * Describes a loaded archive as a whole; it is canonical when departuresFromCanonical finds
 * nothing to report.
 */
#include "facts/ArchiveFacts.h"

#include "archive/Canonical.h"
#include "facts/Hashes.h"

ArchiveFacts archiveFacts(const LoadedArchive& loaded)
{
    const TDRSObject& archive = loaded.archive;
    return {loaded.path, archive.ImageSize(), sha256Hex(archive),
            departuresFromCanonical(archive.Header(), archive.ImageSize()).empty()};
}
