#include "archive/entry_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "archive/reader_state.h"

namespace {

bool versionSupported(std::uint8_t version)
{
    return version >= rar::kOldestUnpackVersion && version <= rar::kNewestUnpackVersion;
}

OutputAllocateFn outputAllocate = nullptr;
OutputReleaseFn outputRelease = nullptr;
KeySetUpFn keySetUp = setCryptKey;

}  // namespace

void setKeySetUp(KeySetUpFn setUp) { keySetUp = setUp != nullptr ? setUp : setCryptKey; }

void setOutputAllocator(OutputAllocateFn allocate, OutputReleaseFn release)
{
    outputAllocate = allocate;
    outputRelease = release;
}

bool outputFromHeap() { return outputAllocate == nullptr && outputRelease == nullptr; }

void releaseOutput(std::uint8_t* buffer)
{
    if (outputRelease != nullptr)
        outputRelease(buffer);
    else
        std::free(buffer);
}

std::uint64_t outputBufferSize(std::uint32_t unpSize)
{
    // Room for a decrypted last block of a stored entry, and never a
    // zero-byte request, so an empty entry still gets a usable pointer.
    const std::uint64_t rounded = (static_cast<std::uint64_t>(unpSize) + 15u) & ~std::uint64_t{15};
    return rounded == 0 ? 16 : rounded;
}

std::uint8_t* allocateOutput(std::uint32_t unpSize)
{
    const std::uint64_t bytes = outputBufferSize(unpSize);
    if (bytes > SIZE_MAX)
        return nullptr;
    if (outputAllocate != nullptr)
        return outputAllocate(static_cast<std::size_t>(bytes));
    // Not zeroed as a whole: the decoder writes every byte of the entry
    // before the buffer is handed on (an output that comes out short fails
    // and is freed unread), and zeroing it first would cost a pass over
    // every entry. The rounding beyond the entry is zeroed.
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (buffer != nullptr)
        std::memset(buffer + unpSize, 0, static_cast<std::size_t>(bytes - unpSize));
    return buffer;
}

std::uint32_t readPacked(std::uint8_t* destination, std::uint32_t count)
{
    ReaderState& rs = readerState;
    std::uint32_t delivered = 0;
    if (count != 0) {
        if (count > rs.packedRemaining)
            count = rs.packedRemaining;
        if (rs.source->base == nullptr)
            return 0;
        delivered = readSource(*rs.source, destination, count);
        rs.packedRemaining -= delivered;
    }
    if (rs.encryptionVersion >= 20) {
        for (std::uint32_t at = 0; at < delivered; at += 16)
            decryptBlock(destination + at);
    }
    return delivered;
}

namespace {

// A stored entry handed on in pieces: through a buffer of this size, with
// room for the last cipher block.
constexpr std::uint32_t kStoredPiece = 1u << 16;

void copyStoredInPieces()
{
    ReaderState& rs = readerState;
    static std::uint8_t piece[kStoredPiece + rar::kCipherBlockSize];
    const bool encrypted = rs.encryptionVersion >= 20;
    std::uint32_t left = rs.fileHeader.unpSize;
    while (left > 0) {
        std::uint32_t count = left < kStoredPiece ? left : kStoredPiece;
        // As in copyStored: the last block of encrypted data is read whole.
        if (encrypted && count % rar::kCipherBlockSize != 0)
            count = (count + rar::kCipherBlockSize - 1) & ~(rar::kCipherBlockSize - 1);
        const std::uint32_t delivered = readPacked(piece, count);
        const std::uint32_t taken = delivered < left ? delivered : left;
        if (taken == 0)
            break;
        rs.outputCrc = updateCrcFast(rs.outputCrc, piece, taken);
        rs.pieceSink.take(rs.pieceSink.context, piece, taken);
        *rs.outputSize += taken;
        left -= taken;
        if (delivered < count)
            break;
    }
}

}  // namespace

void copyStored()
{
    ReaderState& rs = readerState;
    if (rs.outputBuffer == nullptr && rs.pieceSink.take != nullptr) {
        copyStoredInPieces();
        return;
    }
    std::uint32_t count = rs.fileHeader.unpSize;
    // An encrypted entry's last block is padded to 16 bytes: read the whole
    // block, or it would be decrypted from whatever lies in the buffer past
    // the data and the entry's last bytes would come out wrong. The output
    // buffer has room for the rounded count.
    if (rs.encryptionVersion >= 20 && count % 16 != 0 && count < 0xFFFFFFF0u)
        count = (count + 15) & ~15u;
    const std::uint32_t delivered = readPacked(rs.outputBuffer, count);
    *rs.outputSize = delivered < rs.fileHeader.unpSize ? delivered : rs.fileHeader.unpSize;
    rs.outputCrc = updateCrcFast(rs.outputCrc, rs.outputBuffer, *rs.outputSize);
}

void beginEntry()
{
    ReaderState& rs = readerState;
    if (rs.password[0] != '\0' && (rs.fileHeader.flags & rar::kFileEncrypted)) {
        rs.encryptionVersion = rs.fileHeader.unpVer;
        keySetUp(rs.password);
    } else {
        rs.encryptionVersion = 0;
    }
    rs.packedRemaining = rs.fileHeader.packSize;
    rs.outputCrc = 0xFFFFFFFFu;
    // A damaged header may claim 2 GB or more. The count is signed, and the
    // decoder counts it down: held at the largest value, such an entry is
    // decoded until its input is used up (and then fails its size check)
    // instead of starting out negative and overflowing on the first step.
    rs.remainingOutput = rs.fileHeader.unpSize > static_cast<std::uint32_t>(INT32_MAX)
                             ? INT32_MAX
                             : static_cast<std::int32_t>(rs.fileHeader.unpSize);
}

bool appendOutput(const std::uint8_t* first, std::uint32_t firstCount, const std::uint8_t* second,
                  std::uint32_t secondCount)
{
    ReaderState& rs = readerState;
    const std::uint64_t total =
        static_cast<std::uint64_t>(*rs.outputSize) + firstCount + secondCount;
    if (total > rs.fileHeader.unpSize)
        return false;
    if (rs.outputBuffer == nullptr && rs.pieceSink.take != nullptr) {
        rs.outputCrc = updateCrcFast(rs.outputCrc, first, firstCount);
        rs.outputCrc = updateCrcFast(rs.outputCrc, second, secondCount);
        if (firstCount != 0)
            rs.pieceSink.take(rs.pieceSink.context, first, firstCount);
        if (secondCount != 0)
            rs.pieceSink.take(rs.pieceSink.context, second, secondCount);
        *rs.outputSize += firstCount + secondCount;
        return true;
    }
    std::uint8_t* out = rs.outputBuffer + *rs.outputSize;
    // Taken as the bytes are copied in, reading each of them once.
    rs.outputCrc = copyWithCrc(rs.outputCrc, out, first, firstCount);
    rs.outputCrc = copyWithCrc(rs.outputCrc, out + firstCount, second, secondCount);
    *rs.outputSize += firstCount + secondCount;
    return true;
}

void unpackCurrentEntry(EntryDecoder decode)
{
    ReaderState& rs = readerState;
    unpackIo.readInput = readPacked;
    unpackIo.writeOutput = appendOutput;
    unpackIo.solid = (rs.fileHeader.flags & rar::kFileSolid) != 0;
    unpackIo.wanted = rs.wanted != 0;
    unpackIo.remainingOutput = rs.remainingOutput;
    decode(rs.window);
    rs.remainingOutput = unpackIo.remainingOutput;
}

bool processEntry(EntryDecoder decode)
{
    ReaderState& rs = readerState;
    if (!versionSupported(rs.fileHeader.unpVer))
        return false;
    beginEntry();
    if (rs.fileHeader.method == rar::kMethodStored) {
        // A stored entry that is not wanted has nowhere to go; it never
        // touches the decoder's state, so passing over it is enough.
        if (rs.wanted && (rs.outputBuffer != nullptr || rs.pieceSink.take != nullptr))
            copyStored();
    } else {
        unpackCurrentEntry(decode);
    }
    return true;
}
