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
    std::string name;        // as the reader matches it: cut to 259 bytes
    bool truncated = false;  // the packed data runs past the end of the archive

    bool isDirectory() const { return (header.attributes & rar::kAttributeDirectory) != 0; }
    bool isSolid() const { return (header.flags & rar::kFileSolid) != 0; }
    bool isEncrypted() const { return (header.flags & rar::kFileEncrypted) != 0; }
};

enum class ChainEnd {
    EndOfData,  // fewer bytes left than a block header needs
    EndBlock,   // a 0x77 block
    Damaged,    // a block header the walk cannot pass
};

struct HeaderListing {
    bool accepted = false;  // marker and main header found
    bool solidArchive = false;
    std::vector<ListedEntry> entries;
    ChainEnd end = ChainEnd::EndOfData;
    std::uint32_t damagedAt = 0;  // offset of the block that stopped the walk

    std::uint64_t totalUnpacked() const;
};

HeaderListing readHeaderListing(ArchiveSource& source);

// The message for a chain that did not end cleanly; empty when it did.
std::string describeChainEnd(const HeaderListing& listing);

}  // namespace kelpack
