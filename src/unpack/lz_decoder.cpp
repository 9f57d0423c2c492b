#include <cstring>

#include "format/lz_alphabet.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_loops.h"
#include "unpack/unpack.h"

namespace {

using rar20::kWindowMask;

// A window whose owner has promised that only the decoder writes into it
// (resetUnpackState with decoderOnly), and how many bytes from its start the
// decoder may have written into it since it was last cleared: a clear of
// the promised window clears only those, which is nothing while no entry
// has made a byte since. Any other window is cleared whole.
const std::uint8_t* promisedWindow = nullptr;
std::uint32_t writtenExtent = 0;

void clearWindow(std::uint8_t* window)
{
    if (promisedWindow != window) {
        std::memset(window, 0, rar20::kWindowSize);
        return;
    }
    std::memset(window, 0, writtenExtent);
    writtenExtent = 0;
}

// Bytes the current entry has made so far, counted at each flush (whether
// the bytes go out or not) and at the entry's end: the run between two
// flushes is always shorter than the window, so the distance from the
// flushed position to the write position is its exact length. The output
// count cannot serve for this: an entry whose input runs out ends with the
// count set to -1, as if it had made everything its size claimed.
std::int64_t madeInEntry = 0;

void countUnflushed()
{
    const UnpackState& s = unpackState;
    madeInEntry += (s.writePos - s.flushedPos) & kWindowMask;
}

// Widens the written extent by an entry that started at `startPos` and made
// `made` bytes. No write reaches past the bytes made by more than the tail
// of one 8-byte block copy: an entry that may have reached the window's end
// is taken to have written all of it.
void noteWritten(std::uint32_t startPos, std::int64_t made)
{
    constexpr std::int64_t kBlockTail = 8;
    const std::int64_t end = static_cast<std::int64_t>(startPos) + made + kBlockTail;
    const std::uint32_t extent = end >= static_cast<std::int64_t>(rar20::kWindowSize)
                                     ? rar20::kWindowSize
                                     : static_cast<std::uint32_t>(end);
    if (extent > writtenExtent)
        writtenExtent = extent;
}

// Hands the unflushed run to the output, or ends the entry when it would
// pass the entry's size.
void flushRun()
{
    UnpackState& s = unpackState;
    const std::uint32_t from = s.flushedPos & kWindowMask;
    const std::uint32_t to = s.writePos & kWindowMask;
    const std::uint32_t firstPiece = to < from ? (kWindowMask + 1) - from : to - from;
    const std::uint32_t secondPiece = to < from ? to : 0;
    countUnflushed();
    if (!unpackIo.writeOutput(s.window + from, firstPiece, s.window, secondPiece))
        unpackIo.remainingOutput = -1;
    s.flushedPos = s.writePos;
}

}  // namespace

void flushWindow()
{
    if (!unpackIo.wanted) {
        countUnflushed();
        unpackState.flushedPos = unpackState.writePos;
        return;
    }
    flushRun();
}

void initUnpack()
{
    UnpackState& s = unpackState;
    s.inputPos = 0;
    s.inputBit = 0;
    if (unpackIo.solid)
        return;

    std::memset(s.audioChannels, 0, sizeof s.audioChannels);
    s.channelDelta = 0;
    std::memset(s.recentDistances, 0, sizeof s.recentDistances);
    s.recentIndex = 0;
    s.currentChannel = 0;
    s.lastLength = 0;
    s.lastDistance = 0;
    clearWindow(s.window);
    std::memset(s.previousLengths, 0, sizeof s.previousLengths);
    s.flushedPos = 0;
    s.writePos = 0;
}

void resetUnpackState(std::uint8_t* window, bool decoderOnly)
{
    std::memset(&unpackState, 0, sizeof unpackState);
    unpackState.window = window;
    // The window promised before, promised again: the promise held in
    // between, so only what the decoder wrote needs clearing.
    if (!decoderOnly)
        promisedWindow = nullptr;
    clearWindow(window);
    promisedWindow = decoderOnly ? window : nullptr;
}

void forgetUnpackWindow()
{
    promisedWindow = nullptr;
    writtenExtent = 0;
}

void unpackEntry(std::uint8_t* window) { unpackEntryWith(window, runFastLoop); }

void unpackEntryWith(std::uint8_t* window, void (*decodeLoop)())
{
    UnpackState& s = unpackState;
    UnpackIo& io = unpackIo;

    s.window = window;
    initUnpack();
    refillInput(true);
    if (!io.solid)
        readCodeTables();

    // Counted from the flushed position, which is where the entry's bytes
    // start: every entry ends with a flush, and a fresh one starts at 0.
    const std::uint32_t startPos = s.flushedPos;
    madeInEntry = 0;
    if (--io.remainingOutput >= 0)
        decodeLoop();

    readTablesAtEnd();

    if (io.wanted)
        flushRun();
    else
        countUnflushed();
    s.flushedPos = s.writePos;
    noteWritten(startPos, madeInEntry);
}
