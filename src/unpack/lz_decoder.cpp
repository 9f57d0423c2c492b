#include <cstring>

#include "format/lz_alphabet.h"
#include "unpack/audio_predictor.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_loops.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"

namespace {

#ifdef KELMIRA_PLAIN_DECODER
bool plainSelected = true;
#else
bool plainSelected = false;
#endif

using rar20::kWindowMask;

// A window whose owner has promised that only the decoder writes into it
// (resetUnpackState with decoderOnly), and the window known to hold only
// zeros: set by every clear of a promised window, dropped as soon as a
// decode loop runs or the write position moves. initUnpack skips the clear
// only when both name the window it is given.
const std::uint8_t* promisedWindow = nullptr;
const std::uint8_t* zeroedWindow = nullptr;


using unpack::kFlushMargin;
using unpack::kRefillInLoop;

// The slot tables, shared with the writer (format/lz_alphabet.h).
constexpr const auto& lengthBase = rar20::kLengthBase;
constexpr const auto& lengthExtraBits = rar20::kLengthExtraBits;
constexpr const auto& distanceBase = rar20::kDistanceBase;
constexpr const auto& distanceExtraBits = rar20::kDistanceExtraBits;
constexpr const auto& shortDistanceBase = rar20::kShortDistanceBase;
constexpr const auto& shortDistanceExtraBits = rar20::kShortDistanceExtraBits;

std::uint32_t readExtra(std::uint32_t bits)
{
    return bits > 0 ? readBits(bits) : 0;
}

void storeRecentDistance(std::uint32_t distance)
{
    UnpackState& s = unpackState;
    s.recentDistances[s.recentIndex & 3] = distance;
    ++s.recentIndex;
}

void copyMatch(std::uint32_t distance, std::uint32_t length)
{
    UnpackState& s = unpackState;
    unpackIo.remainingOutput -= static_cast<std::int32_t>(length);
    std::uint8_t* window = s.window;
    std::uint32_t pos = s.writePos;
    for (std::uint32_t i = 0; i < length; ++i) {
        window[pos] = window[(pos - distance) & kWindowMask];
        pos = (pos + 1) & kWindowMask;
    }
    s.writePos = pos;
}

void putByte(std::uint8_t value)
{
    UnpackState& s = unpackState;
    s.window[s.writePos] = value;
    s.writePos = (s.writePos + 1) & kWindowMask;
    --unpackIo.remainingOutput;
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
    if (!unpackIo.writeOutput(s.window + from, firstPiece, s.window, secondPiece))
        unpackIo.remainingOutput = -1;
    s.flushedPos = s.writePos;
}

// The plain loop's symbol steps: each read through peekBits and skipBits,
// each byte of a match copied alone. The fast loop (fast_loop.cpp) does the same work.
void decodeAudioSymbol()
{
    UnpackState& s = unpackState;
    const std::uint32_t symbol = decodeSymbolPlain(s.audioTables[s.currentChannel & 3]);
    if (symbol == rar20::kAudioNewTables) {
        readCodeTables();
        return;
    }
    putByte(predictAudioByte(symbol));
    if (++s.currentChannel >= s.channelCount)
        s.currentChannel = 0;
}

void decodeLzSymbol()
{
    UnpackState& s = unpackState;
    const std::uint32_t symbol = decodeSymbolPlain(s.mainTable);

    if (symbol < rar20::kLiteralSymbols) {
        putByte(static_cast<std::uint8_t>(symbol));
        return;
    }
    if (symbol == rar20::kLzNewTables) {
        readCodeTables();
        return;
    }

    std::uint32_t distance;
    std::uint32_t length;
    if (symbol == rar20::kRepeatLastSymbol) {
        distance = s.lastDistance;
        length = s.lastLength;
        storeRecentDistance(distance);
        copyMatch(distance, length);
        return;
    }
    if (symbol < rar20::kFirstShortSymbol) {
        // 257 is the most recent distance, 260 the fourth.
        distance = s.recentDistances[(s.recentIndex - (symbol - rar20::kRepeatLastSymbol)) & 3];
        const std::uint32_t slot = decodeSymbolPlain(s.recentLengthTable);
        length = lengthBase[slot] + 2 + readExtra(lengthExtraBits[slot]);
        length += rar20::recentLengthBonus(distance);
    } else if (symbol < rar20::kLzNewTables) {
        const std::uint32_t slot = symbol - rar20::kFirstShortSymbol;
        distance = shortDistanceBase[slot] + 1 + readExtra(shortDistanceExtraBits[slot]);
        length = 2;
    } else {
        const std::uint32_t slot = symbol - rar20::kFirstLongSymbol;
        length = lengthBase[slot] + 3 + readExtra(lengthExtraBits[slot]);
        const std::uint32_t distanceSlot = decodeSymbolPlain(s.distanceTable);
        distance = distanceBase[distanceSlot] + 1 + readExtra(distanceExtraBits[distanceSlot]);
        length += rar20::longLengthBonus(distance);
    }
    storeRecentDistance(distance);
    s.lastDistance = distance;
    s.lastLength = length;
    copyMatch(distance, length);
}

}  // namespace

// The loop of steps: decode one symbol and carry it out while bytes are
// still due, with the refill, end-of-input and flush tests before each.
void runPlainLoop()
{
    UnpackState& s = unpackState;
    UnpackIo& io = unpackIo;
    do {
        s.writePos &= kWindowMask;
        if (s.inputPos > kRefillInLoop)
            refillInput(false);
        // Used-up input ends the entry: codes that produce nothing could
        // otherwise keep the loop going over stale buffer bytes forever.
        // The short output then fails the entry's check.
        if (s.inputPos >= s.inputEnd) {
            io.remainingOutput = -1;
            break;
        }

        const std::uint32_t room = (s.flushedPos - s.writePos) & kWindowMask;
        if (room < kFlushMargin && s.flushedPos != s.writePos)
            flushWindow();

        if (s.audioMode)
            decodeAudioSymbol();
        else
            decodeLzSymbol();
    } while (io.remainingOutput >= 0);
}


bool plainDecoding()
{
    return plainSelected;
}

void setPlainDecoding(bool plain)
{
    plainSelected = plain;
}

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

void unpackEntry(std::uint8_t* window)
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
        if (plainSelected)
            runPlainLoop();
        else
            runFastLoop();
    }

    readTablesAtEnd();
    if (s.writePos != startPos)
        zeroedWindow = nullptr;

    if (io.wanted)
        flushRun();
    s.flushedPos = s.writePos;
}
