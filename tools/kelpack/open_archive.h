#pragma once
// The first steps of every reading command: read the archive file and its
// headers, and say so clearly when either fails.

#include <string>

#include "archive/archive_source.h"
#include "archive_file.h"
#include "header_listing.h"
#include "report.h"

namespace kelpack {

struct OpenedArchive {
    ArchiveFile file;
    ArchiveSource source{};  // points into file.bytes
    HeaderListing listing;

    OpenedArchive() = default;
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;
};

// False after reporting an unreadable file (status 2) or a file that is not
// an archive (status 1).
bool openArchive(const std::string& path, Reporter& reporter, OpenedArchive& archive);

// Reports what the headers show of damage (status 1): an entry whose data
// the archive cuts off, a header that fails its CRC or is cut short, a
// chain that ends before the archive does.
void reportHeaderDamage(const HeaderListing& listing, Reporter& reporter);

}  // namespace kelpack
