#include <cstring>

#include "format/lz_alphabet.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_loops.h"
#include "unpack/unpack.h"

namespace {

using rar20::kWindowMask;

// A window whose owner has promised that only the decoder writes into it
// (resetUnpackState with decoderOnly), and the window known to hold only
// zeros: set by every clear of a promised window, dropped as soon as a
// decode loop runs or the write position moves. initUnpack skips the clear
// only when both name the window it is given.
const std::uint8_t* promisedWindow = nullptr;
const std::uint8_t* zeroedWindow = nullptr;

// Hands the unflushed run to the output, or ends the entry when it would
// pass the entry's size.
void flushRun()
{
    UnpackState& s = unpackState;
    const std::uint32_t from = s.flushedPos & kWindowMask;
    const std::uint32_t to = s.writePos & kWindowMask;
    const std::uint32_t firstPiece = to < from ? (kWindowMask + 1) - from : to - from;
    const std::uint32_t secondPiece = to < from ? to : 0;
    if (!unpackIo.writeOutput(s.window + from, firstPiece, s.window, secondPiece))
        unpackIo.remainingOutput = -1;
    s.flushedPos = s.writePos;
}

}  // namespace

void flushWindow()
{
    if (!unpackIo.wanted) {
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
    if (zeroedWindow != s.window || promisedWindow != s.window) {
        std::memset(s.window, 0, rar20::kWindowSize);
        zeroedWindow = promisedWindow == s.window ? s.window : nullptr;
    }
    std::memset(s.previousLengths, 0, sizeof s.previousLengths);
    s.flushedPos = 0;
    s.writePos = 0;
}

void resetUnpackState(std::uint8_t* window, bool decoderOnly)
{
    std::memset(&unpackState, 0, sizeof unpackState);
    unpackState.window = window;
    std::memset(window, 0, rar20::kWindowSize);
    promisedWindow = decoderOnly ? window : nullptr;
    zeroedWindow = decoderOnly ? window : nullptr;
}

void forgetUnpackWindow()
{
    promisedWindow = nullptr;
    zeroedWindow = nullptr;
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

    const std::uint32_t startPos = s.writePos;
    if (--io.remainingOutput >= 0) {
        zeroedWindow = nullptr;
        decodeLoop();
    }

    readTablesAtEnd();
    if (s.writePos != startPos)
        zeroedWindow = nullptr;

    if (io.wanted)
        flushRun();
    s.flushedPos = s.writePos;
}
