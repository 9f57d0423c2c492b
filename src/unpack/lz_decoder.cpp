#include <cstring>

#include "archive/reader_state.h"
#include "unpack/audio_predictor.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"

namespace {

using unpack::kWindowMask;

constexpr std::int32_t kRefillInLoop = 8162;
// No symbol produces more than 260 bytes, so a flush is due once fewer than
// this many bytes are free before unflushed ones would be overwritten.
constexpr std::uint32_t kFlushMargin = 270;

const std::uint8_t lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const std::uint8_t lengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const std::uint32_t distanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const std::uint8_t distanceExtraBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                            5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                            11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                            16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const std::uint8_t shortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const std::uint8_t shortDistanceExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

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
    readerState.remainingOutput -= static_cast<std::int32_t>(length);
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
    --readerState.remainingOutput;
}

// Appends the unflushed run to the output, or marks the entry as overflowing
// when it does not fit the output buffer.
void flushRun()
{
    UnpackState& s = unpackState;
    ReaderState& rs = readerState;
    const std::uint32_t from = s.flushedPos & kWindowMask;
    const std::uint32_t to = s.writePos & kWindowMask;
    const std::uint32_t firstPiece = to < from ? (kWindowMask + 1) - from : to - from;
    const std::uint32_t secondPiece = to < from ? to : 0;
    const std::uint64_t total = static_cast<std::uint64_t>(*rs.outputSize) + firstPiece + secondPiece;

    if (total > rs.fileHeader.unpSize) {
        rs.remainingOutput = -1;
    } else {
        std::uint8_t* out = rs.outputBuffer + *rs.outputSize;
        std::memcpy(out, s.window + from, firstPiece);
        std::memcpy(out + firstPiece, s.window, secondPiece);
        *rs.outputSize += firstPiece + secondPiece;
    }
    s.flushedPos = s.writePos;
}

void decodeAudioSymbol()
{
    UnpackState& s = unpackState;
    const std::uint32_t symbol = decodeSymbol(s.audioTables[s.currentChannel & 3]);
    if (symbol == unpack::kAudioNewTables) {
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
    const std::uint32_t symbol = decodeSymbol(s.mainTable);

    if (symbol < 256) {
        putByte(static_cast<std::uint8_t>(symbol));
        return;
    }
    if (symbol == unpack::kLzNewTables) {
        readCodeTables();
        return;
    }

    std::uint32_t distance;
    std::uint32_t length;
    if (symbol == 256) {
        distance = s.lastDistance;
        length = s.lastLength;
        storeRecentDistance(distance);
        copyMatch(distance, length);
        return;
    }
    if (symbol < 261) {
        distance = s.recentDistances[(s.recentIndex - (symbol - 256)) & 3];
        const std::uint32_t slot = decodeSymbol(s.recentLengthTable);
        length = lengthBase[slot] + 2 + readExtra(lengthExtraBits[slot]);
        if (distance >= 257)
            ++length;
        if (distance >= 8192)
            ++length;
        if (distance >= 262144)
            ++length;
    } else if (symbol < 269) {
        const std::uint32_t slot = symbol - 261;
        distance = shortDistanceBase[slot] + 1 + readExtra(shortDistanceExtraBits[slot]);
        length = 2;
    } else {
        const std::uint32_t slot = symbol - 270;
        length = lengthBase[slot] + 3 + readExtra(lengthExtraBits[slot]);
        const std::uint32_t distanceSlot = decodeSymbol(s.distanceTable);
        distance = distanceBase[distanceSlot] + 1 + readExtra(distanceExtraBits[distanceSlot]);
        if (distance >= 8192)
            ++length;
        if (distance >= 262144)
            ++length;
    }
    storeRecentDistance(distance);
    s.lastDistance = distance;
    s.lastLength = length;
    copyMatch(distance, length);
}

}  // namespace

void flushWindow()
{
    if (!readerState.wanted) {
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
    if (readerState.fileHeader.flags & rar::kFileSolid)
        return;

    std::memset(s.audioChannels, 0, sizeof s.audioChannels);
    s.channelDelta = 0;
    std::memset(s.recentDistances, 0, sizeof s.recentDistances);
    s.recentIndex = 0;
    s.currentChannel = 0;
    s.lastLength = 0;
    s.lastDistance = 0;
    std::memset(s.window, 0, rar::kWindowSize);
    std::memset(s.previousLengths, 0, sizeof s.previousLengths);
    s.flushedPos = 0;
    s.writePos = 0;
}

void resetUnpackState(std::uint8_t* window)
{
    std::memset(&unpackState, 0, sizeof unpackState);
    unpackState.window = window;
    std::memset(window, 0, rar::kWindowSize);
}

void unpackEntry(std::uint8_t* window)
{
    UnpackState& s = unpackState;
    ReaderState& rs = readerState;

    s.window = window;
    initUnpack();
    refillInput(true);
    if (!(rs.fileHeader.flags & rar::kFileSolid))
        readCodeTables();

    if (--rs.remainingOutput >= 0) {
        do {
            s.writePos &= kWindowMask;
            if (s.inputPos > kRefillInLoop)
                refillInput(false);
            // Used-up input ends the entry: codes that produce nothing could
            // otherwise keep the loop going over stale buffer bytes forever.
            // The short output then fails the entry's check.
            if (s.inputPos >= s.inputEnd) {
                rs.remainingOutput = -1;
                break;
            }

            const std::uint32_t room = (s.flushedPos - s.writePos) & kWindowMask;
            if (room < kFlushMargin && s.flushedPos != s.writePos)
                flushWindow();

            if (s.audioMode)
                decodeAudioSymbol();
            else
                decodeLzSymbol();
        } while (rs.remainingOutput >= 0);
    }

    readTablesAtEnd();

    if (rs.wanted)
        flushRun();
    s.flushedPos = s.writePos;
}
