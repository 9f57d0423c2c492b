#pragma once
// One entry of an archive as the reader takes it, once the header walk has
// found its header (readerState.fileHeader): its packed bytes read and
// decrypted, decoded (or copied when stored) into an output buffer, with the
// CRC-32 taken on the way. The one-pass walk (solid_walk.h) runs every entry
// through these; extraction by name (extract.h) is built on that walk.

#include <cstddef>
#include <cstdint>

#include "unpack/unpack.h"

// Copies the current stored entry into outputBuffer, or, without one, hands
// it to readerState.pieceSink in pieces.
void copyStored();

// The reader's side of the decoder's interface (unpack/unpack_io.h): the
// current entry's decoded bytes appended to outputBuffer (or handed to the
// piece sink), with their CRC-32 taken; false, taking nothing, when they
// would pass the entry's size.
bool appendOutput(const std::uint8_t* first, std::uint32_t firstCount, const std::uint8_t* second,
                  std::uint32_t secondCount);

// The decoder an entry is run through: unpackEntry, or in the tests the
// plain form they hold it to.
using EntryDecoder = void (*)(std::uint8_t* window);

// Decodes the current entry (fileHeader, wanted, remainingOutput) in
// readerState.window: sets up unpackIo from readerState, runs `decode`, and
// takes remainingOutput back.
void unpackCurrentEntry(EntryDecoder decode = unpackEntry);

// Reads up to `count` packed bytes of the current entry, decrypting them when
// decryption is on. The destination must have room for `count` rounded up to
// a multiple of 16. Returns the bytes delivered; 0 at the end of the data.
std::uint32_t readPacked(std::uint8_t* destination, std::uint32_t count);

// Sets up the current entry (readerState.fileHeader) for reading: packed
// and output counters, the decryption switch and the key.
void beginEntry();

// Decodes or copies the current entry; the bytes go to outputBuffer when it
// is set. Returns true when the entry's version can be read at all.
bool processEntry(EntryDecoder decode = unpackEntry);

// Allocates an output buffer for an entry of `unpSize` bytes, with room for
// the last cipher block; the bytes past the entry's are zeroed, its own are
// left for the decoder to write. Null when the heap cannot supply it.
std::uint8_t* allocateOutput(std::uint32_t unpSize);

// The bytes allocateOutput asks for: unpSize rounded up to 16, at least 16.
std::uint64_t outputBufferSize(std::uint32_t unpSize);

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

// True while the default pair is in use: only then may a caller hand a
// buffer from allocateOutput to a later entry that fits in it (an installed
// pair may place every buffer against a guard page of its own size).
bool outputFromHeap();

// How an encrypted entry's key is set up from the password: setCryptKey
// (archive/crypt.h) by default. The set-up depends on the password alone,
// so a test build may install one that keeps the set-ups it has made (the
// fuzzers do, or one password's set-up, redone for every entry, takes most
// of their time). Null restores the default.
using KeySetUpFn = void (*)(const char* password);
void setKeySetUp(KeySetUpFn setUp);
