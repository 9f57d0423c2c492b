/*
 * Decodes one compressed entry into the circular window a symbol at a time. unpackEntryPlain hands
 * runPlainLoop to unpackEntryWith, and the loop passes each step to the audio or the LZ decoder
 * according to audioMode. Both find their symbols with decodeSymbolPlain and end in putByte or
 * copyMatch, which advance writePos and lower remainingOutput; the loop stops once that count is
 * negative. The steps share unpackState and unpackIo and pass no state between them, so the order
 * of reads and updates within a step matters.
 */
#include "reference/plain_decoder.h"

#include "format/audio_model.h"
#include "format/lz_alphabet.h"
#include "unpack/audio_predictor.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_loops.h"
#include "unpack/unpack.h"

namespace reference {

namespace {

using rar20::kWindowMask;
using unpack::kFlushMargin;
using unpack::kRefillInLoop;

constexpr const auto& lengthBase = rar20::kLengthBase;
constexpr const auto& lengthExtraBits = rar20::kLengthExtraBits;
constexpr const auto& distanceBase = rar20::kDistanceBase;
constexpr const auto& distanceExtraBits = rar20::kDistanceExtraBits;
constexpr const auto& shortDistanceBase = rar20::kShortDistanceBase;
constexpr const auto& shortDistanceExtraBits = rar20::kShortDistanceExtraBits;

// A slot without extra bits leaves the input position alone, since readBits is not called for a
// width of 0.
std::uint32_t readExtra(std::uint32_t bits) { return bits > 0 ? readBits(bits) : 0; }

void storeRecentDistance(std::uint32_t distance)
{
    UnpackState& s = unpackState;
    // The index runs freely and is masked only on use, so the four slots form a ring: the newest
    // distance sits at recentIndex - 1 and the next store overwrites the oldest.
    s.recentDistances[s.recentIndex & 3] = distance;
    ++s.recentIndex;
}

void copyMatch(std::uint32_t distance, std::uint32_t length)
{
    UnpackState& s = unpackState;
    // The whole length is taken off at once and the match is not cut at the entry's end, so the
    // count can drop below zero here.
    unpackIo.remainingOutput -= static_cast<std::int32_t>(length);
    std::uint8_t* window = s.window;
    std::uint32_t pos = s.writePos;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Source and target may overlap, so bytes must be copied in ascending order: distance 1
        // with length 5 repeats the previous byte five times. Masking lets the source wrap round
        // the window's start.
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

// The symbol steps: each read through peekBits and skipBits, each byte of
// a match copied alone.
void decodeAudioSymbol()
{
    UnpackState& s = unpackState;
    const std::uint32_t symbol = decodeSymbolPlain(s.audioTables[s.currentChannel & 3]);
    if (symbol == rar20::kAudioNewTables) {
        // New tables yield no byte and leave currentChannel as it is, so the next symbol belongs
        // to the same channel.
        readCodeTables();
        return;
    }
    // The byte must be predicted before the channel advances, because predictAudioByte looks up
    // currentChannel itself.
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
        // A full repeat also enters the ring, so it shifts which distance the symbols 257 to 260
        // select.
        storeRecentDistance(distance);
        copyMatch(distance, length);
        return;
    }
    if (symbol < rar20::kFirstShortSymbol) {
        // 257 is the most recent distance, 260 the fourth.
        distance = s.recentDistances[(s.recentIndex - (symbol - rar20::kRepeatLastSymbol)) & 3];
        const std::uint32_t slot = decodeSymbolPlain(s.recentLengthTable);
        // The extra bits follow the length code directly and must be read before anything else.
        // With a base of 4 and an extra value of 1, the length is 4 + 2 + 1 = 7 before the bonus.
        length = lengthBase[slot] + 2 + readExtra(lengthExtraBits[slot]);
        length += rar20::recentLengthBonus(distance);
    } else if (symbol < rar20::kLzNewTables) {
        const std::uint32_t slot = symbol - rar20::kFirstShortSymbol;
        distance = shortDistanceBase[slot] + 1 + readExtra(shortDistanceExtraBits[slot]);
        length = 2;
    } else {
        const std::uint32_t slot = symbol - rar20::kFirstLongSymbol;
        // Long matches start one byte higher than recent-distance ones, and their length bits come
        // before the distance code in the input; swapping the two reads would misread both.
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

std::uint32_t decodeSymbolPlain(const DecodeTable& table)
{
    // Codes have at most 15 bits, so the lowest of the 16 peeked bits is cleared and cannot affect
    // the comparisons.
    const std::uint32_t w = peekBits() & 0xFFFE;
    const std::uint32_t* limits = table.limits;
    std::uint32_t length;
    if (w < limits[8]) {
        if (w < limits[4]) {
            if (w < limits[2])
                length = w < limits[1] ? 1 : 2;
            else
                length = w < limits[3] ? 3 : 4;
        } else {
            if (w < limits[6])
                length = w < limits[5] ? 5 : 6;
            else
                length = w < limits[7] ? 7 : 8;
        }
    } else {
        if (w < limits[12]) {
            if (w < limits[10])
                length = w < limits[9] ? 9 : 10;
            else
                length = w < limits[11] ? 11 : 12;
        } else {
            if (w < limits[14])
                length = w < limits[13] ? 13 : 14;
            else
                length = 15;
        }
    }
    skipBits(length);
    // The offset among codes of this length is the distance from the previous limit, shifted down
    // to whole codes. With length 3, limits[2] = 0x4000 and w = 0x8000, it is 0x4000 >> 13 = 2,
    // the third symbol of that length.
    std::uint32_t index = table.positions[length] + ((w - limits[length - 1]) >> (16 - length));
    // Bits that match no assigned code can give an index past the table; they fall back to entry
    // 0, keeping the read in bounds.
    if (index >= table.symbolCount)
        index = 0;
    return table.symbols[index];
}

std::uint8_t predictAudioByte(std::uint32_t symbol)
{
    UnpackState& s = unpackState;
    AudioChannel& c = s.audioChannels[s.currentChannel];
    // The symbol is subtracted from the prediction modulo 256: a prediction of 10 and a symbol of
    // 250 give 16.
    const std::uint32_t output = (rar20::predictByte(c, s.channelDelta) - symbol) & 0xFF;
    rar20::recordStep(c, s.channelDelta, symbol, output);
    return static_cast<std::uint8_t>(output);
}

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

        // Distance ahead of writePos to the oldest unflushed byte. Equal positions also give 0 but
        // mean that nothing is pending, hence the second test. Steps do not check for room
        // themselves, so the margin has to cover the longest one.
        const std::uint32_t room = (s.flushedPos - s.writePos) & kWindowMask;
        if (room < kFlushMargin && s.flushedPos != s.writePos)
            flushWindow();

        // The mode is looked up for every symbol, so a change made during one step takes effect
        // with the next.
        if (s.audioMode)
            decodeAudioSymbol();
        else
            decodeLzSymbol();
    } while (io.remainingOutput >= 0);
}

void unpackEntryPlain(std::uint8_t* window) { unpackEntryWith(window, runPlainLoop); }

}  // namespace reference
