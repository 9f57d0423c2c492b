#pragma once
// Extraction of one entry by name into a heap buffer, checked by CRC-32, on
// the one-pass walk (solid_walk.h) with a visitor that wants that name.
// Every call starts again at the archive's marker; in a solid archive it
// decodes every entry before the wanted one to rebuild the decoder's state.

#include <cstddef>
#include <cstdint>

#include "archive/archive_source.h"

// On success stores a malloc'ed buffer of exactly the entry's unpacked size
// (release it with free) and returns 1. On failure stores null, sets the
// counter to 0 and returns 0. `password` may be null.
int extractEntry(std::uint8_t** output, std::uint32_t* outputSize, const char* name,
                 ArchiveSource& source, const char* password);

// 0 when the names count as equal by the rule of format/entry_name_rule.h
// ('\' and '/' match each other and '_', ASCII letters match regardless of
// case). Otherwise -1 or 1 by the first differing byte, as unsigned values.
int compareEntryNames(const char* wantedName, const char* storedName);

// Copies the current stored entry into outputBuffer.
void copyStored();

// The reader's side of the decoder's interface (unpack/unpack_io.h): the
// current entry's decoded bytes appended to outputBuffer, with their CRC-32
// taken; false, taking nothing, when they would pass the entry's size.
bool writeOutput(const std::uint8_t* first, std::uint32_t firstCount, const std::uint8_t* second,
                 std::uint32_t secondCount);

// Decodes the current entry (fileHeader, wanted, remainingOutput) in
// readerState.window: sets up unpackIo from readerState, runs the decoder,
// and takes remainingOutput back.
void unpackCurrentEntry();

// Reads up to `count` packed bytes of the current entry, decrypting them when
// decryption is on. The destination must have room for `count` rounded up to
// a multiple of 16. Returns the bytes delivered; 0 at the end of the data.
std::uint32_t readPacked(std::uint8_t* destination, std::uint32_t count);

// Sets up the current entry (readerState.fileHeader) for reading: packed
// and output counters, the decryption switch and the key.
void beginEntry();

// Decodes or copies the current entry; the bytes go to outputBuffer when it
// is set. Returns true when the entry's version can be read at all.
bool processEntry();

// Allocates an output buffer for an entry of `unpSize` bytes, with room for
// the last cipher block; the bytes past the entry's are zeroed, its own are
// left for the decoder to write. Null when the heap cannot supply it.
std::uint8_t* allocateOutput(std::uint32_t unpSize);

// Releases a buffer from allocateOutput (null does nothing).
void releaseOutput(std::uint8_t* buffer);

// Where output buffers come from. By default malloc and free, so a caller
// releases extractEntry's buffer with free(). A test build may install its
// own pair (the fuzzers put every buffer right against an inaccessible page);
// its callers then release extractEntry's buffers with that pair's release.
// `allocate` gets the rounded byte count (a multiple of 16, at least 16) and
// returns zeroed memory or null. Null, null restores the default.
using OutputAllocateFn = std::uint8_t* (*)(std::size_t bytes);
using OutputReleaseFn = void (*)(std::uint8_t* buffer);
void setOutputAllocator(OutputAllocateFn allocate, OutputReleaseFn release);
