/*
 * Loads an archive and reads its headers, passing each failure to the reporter as a message and an
 * exit status. openArchive refuses only what cannot be read or accepted; damage further along the
 * chain still gives true, and reportHeaderDamage tells of it from the listing.
 */
#include "open_archive.h"

#include "commands.h"

namespace kelpack {

bool openArchive(const std::string& path, Reporter& reporter, OpenedArchive& archive)
{
    std::string error;
    if (!loadArchiveFile(path, archive.file, error)) {
        reporter.archiveMessage(error);
        reporter.fail(kExitUsageOrIo);
        return false;
    }
    // The source points into the loaded bytes, so it is taken only after loading has succeeded.
    archive.source = archive.file.source();
    archive.listing = readHeaderListing(archive.source);
    if (!archive.listing.accepted) {
        reporter.archiveMessage(describeChainEnd(archive.listing));
        reporter.fail(kExitDataError);
        return false;
    }
    return true;
}

void reportHeaderDamage(const HeaderListing& listing, Reporter& reporter)
{
    // Remembers that an entry was named as cut off, so the same cut is not reported twice.
    bool entryCut = false;
    for (const ListedEntry& entry : listing.entries) {
        if (entry.truncated) {
            reporter.entryMessage(entry.name, "the packed data runs past the end of the archive");
            reporter.fail(kExitDataError);
            entryCut = true;
        }
    }
    if (listing.end != ChainEnd::Damaged)
        return;
    // An entry cut off in its data has said so already.
    if (listing.fault != ChainFault::DataCutShort || !entryCut)
        reporter.archiveMessage(describeChainEnd(listing));
    reporter.fail(kExitDataError);
}

}  // namespace kelpack
