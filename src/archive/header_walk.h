#pragma once
// Marker check, header parsing and the walk along the block chain. All of
// them work on the current source of readerState.

#include <cstdint>

#include "archive/reader_state.h"

// How strictly the next walk takes the chain (reader_state.h); clears the
// recorded fault. Every listing and walk sets it at its start.
void setHeaderChecks(HeaderChecks checks);

// Reads and checks the 7-byte marker at offset 0, then the main header.
// Returns 1 for an accepted archive, 0 otherwise. A strict walk also checks
// the main header (its type, size and CRC) and records what it refused.
int readMarker();

// Reads the fixed part of a main header (0x73, 13 bytes) or file header
// (0x74, 32 bytes) at the current offset. Returns the bytes read, 0 on failure.
std::uint32_t readHeader(std::uint8_t kind);

// Walks the chain from the current offset to the next block of `wantedType`
// (or, with stopAtEnd, to a 0x77 block). Returns 0 when nothing was found or
// the chain is damaged, else the bytes consumed; foundType tells what stopped it,
// and chainFault why the chain could not go on (None at its clean end).
int findNextHeader(std::uint8_t wantedType, bool stopAtEnd);

// Moves the offset from the end of the main header to the first block.
void skipToFirstBlock();
