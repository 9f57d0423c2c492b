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
    archive.source = archive.file.source();
    archive.listing = readHeaderListing(archive.source);
    if (!archive.listing.accepted) {
        reporter.archiveMessage(describeChainEnd(archive.listing));
        reporter.fail(kExitDataError);
        return false;
    }
    return true;
}

void reportDamagedChain(const HeaderListing& listing, Reporter& reporter)
{
    if (listing.end != ChainEnd::Damaged)
        return;
    reporter.archiveMessage(describeChainEnd(listing));
    reporter.fail(kExitDataError);
}

}  // namespace kelpack
