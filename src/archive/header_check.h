#pragma once
// The checks of a strict header walk (HeaderChecks::Strict): that a block's
// header lies whole inside the archive, is at least as large as the fields
// its type and flags call for, and matches the CRC it stores (the low 16
// bits of the CRC-32 of its bytes from the type byte to its end).

#include <cstdint>

#include "archive/archive_source.h"
#include "archive/reader_state.h"

// The block whose header starts at `offset`. `offset` equal to the size is
// the chain's clean end, which callers test first. DataCutShort comes only
// for a header that is whole and sound, whose data the archive cuts off.
ChainFault checkBlockHeader(const ArchiveSource& source, std::uint32_t offset);

// The main header, right after the marker.
ChainFault checkMainHeader(const ArchiveSource& source);
