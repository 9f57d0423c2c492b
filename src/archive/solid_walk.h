#pragma once
// One pass over an archive: every entry decoded once, in archive order, and
// handed to the caller CRC-checked. extractEntry starts over at the first
// entry on every call; this walk gives the same bytes for every entry at the
// cost of a single decode of the solid stream.

#include <cstdint>

#include "archive/archive_source.h"
#include "archive/entry_reader.h"
#include "archive/reader_state.h"

enum class EntryChoice {
    Extract,  // decode the entry and deliver its bytes
    Stream,   // decode it, handing its bytes to takePiece() as they come
    Skip,     // do not deliver (a solid archive still decodes it for the state)
    Stop,     // end the walk before this entry
};

enum class EntryStatus {
    Ok,
    UnsupportedVersion,  // unpack version outside 13 to 20
    BadData,             // CRC mismatch, or the output came out short or long
    NoMemory,            // no output buffer of the entry's size
    Unreachable,         // an earlier entry of the solid stream could not be read
};

const char* describeEntryStatus(EntryStatus status);

struct WalkedEntry {
    const FileHeader& header;
    const char* name;  // cut to 259 bytes, as the extraction matches it
    int index;         // position in the archive, from 0
    bool isDirectory() const { return (header.attributes & rar::kAttributeDirectory) != 0; }
};

class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    virtual EntryChoice choose(const WalkedEntry& entry) = 0;
    // For an entry chosen to Stream: the next `size` of its bytes, in order,
    // valid only during the call. Nothing is held back for the CRC check:
    // deliver() says afterwards whether the pieces were the entry's bytes.
    virtual void takePiece(const WalkedEntry& entry, const std::uint8_t* data, std::uint32_t size)
    {
        (void)entry;
        (void)data;
        (void)size;
    }
    // Called for every entry chosen for extraction. `data` holds `size`
    // bytes when status is Ok and is valid only during the call; for an
    // entry streamed it is null, and `size` counts the bytes its pieces
    // held when status is Ok. Any other status comes with no data and a
    // size of 0, however many pieces went before. Returning false ends the
    // walk.
    virtual bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                         std::uint32_t size) = 0;
    // Called after deliver() for an entry delivered Ok. Returning true keeps
    // `buffer` (the bytes deliver() was given, from allocateOutput; the
    // visitor releases it with releaseOutput); by default the walk releases
    // it, and the bytes live only during deliver().
    virtual bool keepOutput(std::uint8_t* buffer)
    {
        (void)buffer;
        return false;
    }
};

enum class WalkResult {
    Completed,     // the end of the chain was reached
    Stopped,       // the visitor ended the walk
    NotAnArchive,  // marker or main header rejected
    NoMemory,      // no memory for the window
};

// A window for every walk (and so every extraction by name) to decode in,
// instead of one that each walk allocates and frees: rar20::kWindowSize
// bytes into which nothing but the decoder writes while they are lent. Each
// walk clears only what the walks before it wrote. Null ends the loan, as
// must be done before the window is freed or put to other use; walks then
// allocate their own again.
void lendWalkWindow(std::uint8_t* window);

// `password` may be null or empty for none. Entries go through `decode`
// (entry_reader.h); the product always leaves it at unpackEntry. With
// Strict checks the walk ends at the first header that fails them
// (readerState.chainFault says why), as kelpack's listing does.
WalkResult walkArchive(ArchiveSource& source, const char* password, EntryVisitor& visitor,
                       EntryDecoder decode = unpackEntry,
                       HeaderChecks checks = HeaderChecks::Lenient);
