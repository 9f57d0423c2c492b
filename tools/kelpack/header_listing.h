#pragma once
// The archive's headers only, read without touching any packed data: what
// the listing shows, and what the test and extraction commands need to
// know beforehand (totals for the progress bar, whether the header chain
// ends cleanly). Unlike listArchive it keeps each entry's flags.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/reader_state.h"

namespace kelpack {

struct ListedEntry {
    FileHeader header;
    std::string name;          // as the reader matches it: cut to 259 bytes
    bool truncated = false;    // the packed data runs past the end of the archive
    std::uint32_t offset = 0;  // where its header starts

    bool isDirectory() const { return (header.attributes & rar::kAttributeDirectory) != 0; }
    bool isSolid() const { return (header.flags & rar::kFileSolid) != 0; }
    bool isEncrypted() const { return (header.flags & rar::kFileEncrypted) != 0; }
};

// How strictly kelpack's commands take the header chain: every header's CRC
// compared, and the chain ending exactly at the archive's end.
constexpr HeaderChecks kHeaderChecks = HeaderChecks::Strict;

enum class ChainEnd {
    EndOfData,  // the last block ends where the archive does
    EndBlock,   // a 0x77 block
    Damaged,    // a header that fails the checks, or an archive cut short
};

struct HeaderListing {
    bool accepted = false;  // marker and main header found
    bool solidArchive = false;
    std::vector<ListedEntry> entries;
    ChainEnd end = ChainEnd::EndOfData;
    ChainFault fault = ChainFault::None;  // why the chain (or the main header) failed
    std::uint32_t damagedAt = 0;          // offset of the block that stopped the walk

    std::uint64_t totalUnpacked() const;
};

HeaderListing readHeaderListing(ArchiveSource& source);

// The message for an archive that was refused, or for a chain that did not
// end cleanly; empty when it did.
std::string describeChainEnd(const HeaderListing& listing);

}  // namespace kelpack
