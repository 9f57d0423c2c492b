#include "archive/solid_walk.h"

#include <cstdlib>
#include <cstring>

#include "archive/crc32.h"
#include "archive/entry_reader.h"
#include "archive/header_walk.h"
#include "format/lz_alphabet.h"
#include "unpack/unpack.h"

const char* describeEntryStatus(EntryStatus status)
{
    switch (status) {
    case EntryStatus::Ok: return "OK";
    case EntryStatus::UnsupportedVersion: return "unsupported unpack version";
    case EntryStatus::BadData: return "CRC mismatch (damaged data or wrong password)";
    case EntryStatus::NoMemory: return "not enough memory for the entry";
    case EntryStatus::Unreachable: return "an earlier entry of the solid stream cannot be unpacked";
    }
    return "unknown status";
}

namespace {

std::uint8_t* lentWindow = nullptr;

// The output buffer of an entry that the visitor gave back, kept for the
// next entry that fits in it. Some heaps (wine's among them) hand out every
// large block as pages fresh from the system and return them on free, and
// the first write to each fresh page then costs more than decoding the
// bytes that go into it; a walk over many entries reuses one buffer of the
// largest size instead. Only buffers from the default heap are kept (see
// outputFromHeap); the walk releases the last one when it ends.
struct SpareOutput {
    std::uint8_t* buffer = nullptr;
    std::uint64_t capacity = 0;  // bytes, as allocateOutput rounds them
};
SpareOutput spareOutput;
// The capacity of the buffer that takeOutput handed out last.
std::uint64_t takenCapacity = 0;

// allocateOutput, or the spare buffer when it is large enough: then, as
// allocateOutput leaves a new one, the bytes past the entry's are zeroed.
std::uint8_t* takeOutput(std::uint32_t unpSize)
{
    const std::uint64_t bytes = outputBufferSize(unpSize);
    if (spareOutput.buffer != nullptr && spareOutput.capacity >= bytes) {
        std::uint8_t* const buffer = spareOutput.buffer;
        takenCapacity = spareOutput.capacity;
        spareOutput = SpareOutput{};
        std::memset(buffer + unpSize, 0, static_cast<std::size_t>(bytes - unpSize));
        return buffer;
    }
    releaseOutput(spareOutput.buffer);
    spareOutput = SpareOutput{};
    takenCapacity = bytes;
    return allocateOutput(unpSize);
}

// Keeps `buffer` (the last that takeOutput handed out) as the spare where
// it may be kept, else releases it.
void giveBackOutput(std::uint8_t* buffer)
{
    if (buffer == nullptr)
        return;
    if (!outputFromHeap()) {
        releaseOutput(buffer);
        return;
    }
    releaseOutput(spareOutput.buffer);
    spareOutput = SpareOutput{buffer, takenCapacity};
}

struct WalkBuffers {
    ~WalkBuffers()
    {
        releaseOutput(readerState.outputBuffer);
        readerState.outputBuffer = nullptr;
        releaseOutput(spareOutput.buffer);
        spareOutput = SpareOutput{};
        readerState.pieceSink = PieceSink{};
        std::memset(readerState.password, 0, sizeof readerState.password);
        // A lent window stays promised to the decoder for the next walk.
        if (lentWindow == nullptr) {
            forgetUnpackWindow();
            std::free(readerState.window);
        }
        readerState.window = nullptr;
        // The checks hold for this walk only; its fault stays readable.
        readerState.headerChecks = HeaderChecks::Lenient;
    }
};

void copyPassword(const char* password)
{
    ReaderState& rs = readerState;
    std::memset(rs.password, 0, sizeof rs.password);
    if (password == nullptr)
        return;
    std::size_t length = std::strlen(password);
    if (length > rar::kMaxPasswordLength)
        length = rar::kMaxPasswordLength;
    std::memcpy(rs.password, password, length);
}

// Carries the reader's pieces of a streamed entry to its visitor.
struct PieceRoute {
    EntryVisitor* visitor;
    const WalkedEntry* entry;

    static void take(void* context, const std::uint8_t* data, std::uint32_t size)
    {
        const auto* route = static_cast<const PieceRoute*>(context);
        route->visitor->takePiece(*route->entry, data, size);
    }
};

}  // namespace

void lendWalkWindow(std::uint8_t* window)
{
    forgetUnpackWindow();
    lentWindow = window;
}

WalkResult walkArchive(ArchiveSource& source, const char* password, EntryVisitor& visitor,
                       EntryDecoder decode, HeaderChecks checks)
{
    ReaderState& rs = readerState;
    buildCrcTable();
    rs.source = &source;
    source.offset = 0;
    rs.outputBuffer = nullptr;
    rs.pieceSink = PieceSink{};
    rs.wanted = 0;
    copyPassword(password);
    setHeaderChecks(checks);
    WalkBuffers buffers;

    if (!readMarker())
        return WalkResult::NotAnArchive;
    rs.window = lentWindow != nullptr ? lentWindow
                                      : static_cast<std::uint8_t*>(std::malloc(rar20::kWindowSize));
    if (rs.window == nullptr)
        return WalkResult::NoMemory;
    // Only the decoder writes into this window until the walk frees it (or,
    // when lent, until the loan ends).
    resetUnpackState(rs.window, true);
    skipToFirstBlock();

    const bool solidArchive = (rs.mainHeader.flags & rar::kArchiveSolid) != 0;
    // Once an entry of a solid stream cannot be decoded at all, no later
    // entry can be: extraction by name fails for each of them too.
    bool streamBroken = false;
    std::uint32_t outputSize = 0;
    rs.outputSize = &outputSize;

    for (int index = 0;
         findNextHeader(rar::kFileHeaderType, true) > 0 && rs.foundType != rar::kEndOfArchiveType;
         ++index) {
        const WalkedEntry entry{rs.fileHeader, rs.entryName, index};
        const EntryChoice choice = visitor.choose(entry);
        if (choice == EntryChoice::Stop)
            return WalkResult::Stopped;
        const bool wanted = choice == EntryChoice::Extract || choice == EntryChoice::Stream;
        PieceRoute route{&visitor, &entry};

        EntryStatus status = EntryStatus::Ok;
        if (streamBroken) {
            status = EntryStatus::Unreachable;
        } else {
            outputSize = 0;
            if (choice == EntryChoice::Stream) {
                rs.pieceSink = PieceSink{PieceRoute::take, &route};
            } else if (wanted) {
                rs.outputBuffer = takeOutput(rs.fileHeader.unpSize);
                if (rs.outputBuffer == nullptr)
                    status = EntryStatus::NoMemory;
            }
            // Without a buffer a solid entry is still decoded, for the state
            // that the entries after it build on.
            rs.wanted = rs.outputBuffer != nullptr || rs.pieceSink.take != nullptr ? 1 : 0;
            if (solidArchive || rs.wanted) {
                // Extraction by name decodes an entry of a non-solid archive
                // from a fresh decoder, whatever its flags say; so does the
                // walk, or an entry marked as continuing would build on the
                // entry decoded before it.
                if (!solidArchive)
                    resetUnpackState(rs.window, true);
                if (!processEntry(decode)) {
                    status = EntryStatus::UnsupportedVersion;
                    streamBroken = solidArchive;
                } else if (rs.wanted && (outputSize != rs.fileHeader.unpSize ||
                                         ~rs.outputCrc != rs.fileHeader.fileCrc)) {
                    status = EntryStatus::BadData;
                }
            }
        }

        rs.pieceSink = PieceSink{};
        bool goOn = true;
        if (wanted) {
            goOn = visitor.deliver(entry, status,
                                   status == EntryStatus::Ok ? rs.outputBuffer : nullptr,
                                   status == EntryStatus::Ok ? outputSize : 0);
            if (status == EntryStatus::Ok && rs.outputBuffer != nullptr &&
                visitor.keepOutput(rs.outputBuffer))
                rs.outputBuffer = nullptr;
        }
        giveBackOutput(rs.outputBuffer);
        rs.outputBuffer = nullptr;
        rs.wanted = 0;
        source.offset = rs.nextHeader;
        if (!goOn)
            return WalkResult::Stopped;
    }
    return WalkResult::Completed;
}
