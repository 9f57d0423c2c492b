#include "header_listing.h"

#include "archive/crc32.h"
#include "archive/header_walk.h"

namespace kelpack {

std::uint64_t HeaderListing::totalUnpacked() const
{
    std::uint64_t total = 0;
    for (const ListedEntry& entry : entries)
        total += entry.header.unpSize;
    return total;
}

HeaderListing readHeaderListing(ArchiveSource& source)
{
    // The same calling order as listArchive and the extraction, so that the
    // entries seen here are exactly those the extraction walks.
    ReaderState& rs = readerState;
    HeaderListing listing;
    buildCrcTable();
    rs.source = &source;
    source.offset = 0;
    if (!readMarker())
        return listing;
    listing.accepted = true;
    listing.solidArchive = (rs.mainHeader.flags & rar::kArchiveSolid) != 0;
    skipToFirstBlock();

    rs.foundType = 0;
    while (findNextHeader(rar::kFileHeaderType, true) > 0 &&
           rs.foundType != rar::kEndOfArchiveType) {
        ListedEntry entry;
        entry.header = rs.fileHeader;
        entry.name = rs.entryName;
        entry.truncated = rs.nextHeader > source.size;
        listing.entries.push_back(entry);
        source.offset = rs.nextHeader;
    }

    // The walk stops quietly in three ways. A 0x77 block sets foundType; a
    // search that ran out of bytes leaves fewer than a block header's worth
    // after headerStart; anything else is a header it refused to pass.
    if (rs.foundType == rar::kEndOfArchiveType) {
        listing.end = ChainEnd::EndBlock;
    } else if (rs.headerStart < source.size &&
               source.size - rs.headerStart >= rar::kFileHeaderSize) {
        listing.end = ChainEnd::Damaged;
        listing.damagedAt = rs.headerStart;
    }
    return listing;
}

std::string describeChainEnd(const HeaderListing& listing)
{
    if (!listing.accepted)
        return "not a RAR archive (no marker or main header)";
    if (listing.end == ChainEnd::Damaged)
        return "damaged block header at offset " + std::to_string(listing.damagedAt) +
               "; the entries after it cannot be read";
    return {};
}

}  // namespace kelpack
