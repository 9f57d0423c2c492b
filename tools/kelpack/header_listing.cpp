/*
 * Walks an archive's header chain once and turns what it met into a list of entries plus a verdict
 * on how the chain ended. readHeaderListing works through the shared readerState: it points it at
 * the source, rewinds, checks the start of the archive, then jumps from file header to file
 * header. Each entry is copied out before the next search reuses that state. describeChainEnd
 * later turns the stored verdict into text, so it needs only the listing and not the reader.
 */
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
    // kelpack holds every header to its CRC and the chain to the archive's
    // end; the one-pass walks of its commands do the same (kHeaderChecks).
    setHeaderChecks(kHeaderChecks);
    if (!readMarker()) {
        listing.fault = rs.chainFault;
        setHeaderChecks(HeaderChecks::Lenient);
        return listing;
    }
    listing.accepted = true;
    listing.solidArchive = (rs.mainHeader.flags & rar::kArchiveSolid) != 0;
    skipToFirstBlock();

    // The loop and the verdict after it both read foundType, so a value left by an earlier walk
    // must not survive into this one.
    rs.foundType = 0;
    while (findNextHeader(rar::kFileHeaderType, true) > 0 &&
           rs.foundType != rar::kEndOfArchiveType) {
        ListedEntry entry;
        entry.header = rs.fileHeader;
        entry.name = rs.entryName;
        // With a source of 1000 bytes, an entry whose next header would start at 1200 is
        // truncated; one ending at exactly 1000 is whole.
        entry.truncated = rs.nextHeader > source.size;
        entry.offset = rs.headerStart;
        listing.entries.push_back(entry);
        // Jumps over the packed data, so the next search starts at the following block.
        source.offset = rs.nextHeader;
    }

    listing.fault = rs.chainFault;
    listing.damagedAt = rs.faultAt;
    // The strictness outlives this call, so both ways out set it back to lenient.
    setHeaderChecks(HeaderChecks::Lenient);
    if (listing.fault != ChainFault::None)
        listing.end = ChainEnd::Damaged;
    else if (rs.foundType == rar::kEndOfArchiveType)
        listing.end = ChainEnd::EndBlock;
    return listing;
}

std::string describeChainEnd(const HeaderListing& listing)
{
    const std::string at = std::to_string(listing.damagedAt);
    const char* const kRestLost = "; the entries from there on cannot be read";
    if (!listing.accepted) {
        // damagedAt is not filled in for a refused archive, so these messages give no offset.
        switch (listing.fault) {
        case ChainFault::HeaderCrc: return "damaged main header (its CRC does not match)";
        case ChainFault::HeaderSize: return "damaged main header (wrong type or size)";
        case ChainFault::HeaderCutShort: return "the archive ends inside its main header";
        default: return "not a RAR archive (no marker or main header)";
        }
    }
    if (listing.end != ChainEnd::Damaged)
        return {};
    switch (listing.fault) {
    case ChainFault::HeaderCrc:
        return "damaged block header at offset " + at + " (its CRC does not match)" + kRestLost;
    case ChainFault::HeaderSize:
        return "damaged block header at offset " + at + " (its size does not fit its fields)" +
               kRestLost;
    case ChainFault::HeaderCutShort:
        return "the archive ends inside the block header at offset " + at + ": it is cut short";
    case ChainFault::DataCutShort:
        return "the archive ends inside the data of the block at offset " + at +
               ": it is cut short";
    case ChainFault::BadLink:
    case ChainFault::None: break;
    }
    // BadLink has no wording of its own and ends here with the general message.
    return "damaged block header at offset " + at + kRestLost;
}

}  // namespace kelpack
