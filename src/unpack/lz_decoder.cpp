#include <cstring>

#include "archive/reader_state.h"
#include "unpack/audio_predictor.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_table.h"
#include "unpack/lz_alphabet.h"
#include "unpack/unpack.h"

namespace {

#ifdef KELMIRA_PLAIN_DECODER
bool plainSelected = true;
#else
bool plainSelected = false;
#endif

using unpack::kWindowMask;

// A window whose owner has promised that only the decoder writes into it
// (resetUnpackState with decoderOnly), and the window known to hold only
// zeros: set by every clear of a promised window, dropped as soon as a
// decode loop runs or the write position moves. initUnpack skips the clear
// only when both name the window it is given.
const std::uint8_t* promisedWindow = nullptr;
const std::uint8_t* zeroedWindow = nullptr;


constexpr std::int32_t kRefillInLoop = 8162;
// No symbol produces more than 260 bytes, so a flush is due once fewer than
// this many bytes are free before unflushed ones would be overwritten.
constexpr std::uint32_t kFlushMargin = 270;

// The slot tables, shared with the writer (unpack/lz_alphabet.h).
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

// The plain loop's symbol steps: each read through peekBits and skipBits,
// each byte of a match copied alone. The fast loop below does the same work.
void decodeAudioSymbol()
{
    UnpackState& s = unpackState;
    const std::uint32_t symbol = decodeSymbolPlain(s.audioTables[s.currentChannel & 3]);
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
    const std::uint32_t symbol = decodeSymbolPlain(s.mainTable);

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
        const std::uint32_t slot = decodeSymbolPlain(s.recentLengthTable);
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
        const std::uint32_t distanceSlot = decodeSymbolPlain(s.distanceTable);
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

// The loop of steps: decode one symbol and carry it out while bytes are
// still due, with the refill, end-of-input and flush tests before each.
void runPlainLoop()
{
    UnpackState& s = unpackState;
    ReaderState& rs = readerState;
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

// ---- The fast loop --------------------------------------------------------
//
// The same steps as runPlainLoop, with the state that the loop touches on
// every symbol held in locals, written back around every call that reads it
// (flush, table set, refill, predictor):
//
// - One 64-bit load per iteration. An iteration starts at an inputPos of at
//   most kRefillInLoop and reads at most 51 bits; with up to 7 bits of the
//   byte at inputPos consumed, the 8 bytes from inputPos hold them all, and
//   they lie inside the buffer. Every read takes its bits from that word at
//   the bit position where peekBits and skipBits would have taken them.
// - Symbols through the quick tables (decodePeeked).
// - Match copies by blocks where that gives the bytes of a byte-by-byte copy
//   (copyMatchFast).

inline std::uint64_t loadBigEndian64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = r << 8 | p[i];
    return r;
#endif
}

inline void copy8(std::uint8_t* to, const std::uint8_t* from)
{
    std::uint64_t v;
    std::memcpy(&v, from, sizeof v);
    std::memcpy(to, &v, sizeof v);
}

// Copies `length` bytes from `distance` back to `pos` and returns the new
// write position; the bytes come out as from the byte-by-byte copy of
// copyMatch. Byte i of the copy sees a byte that the copy itself wrote only
// when i >= distance (modulo the window): with a distance of 8 or more, each
// 8-byte block reads only bytes that are final, and blocks run forward, so
// where neither side wraps around the window's end the blocks give the same
// bytes. A last block shorter than 8 keeps the bytes past the match as they
// were. Distances below 8 and copies that wrap go byte by byte.
inline std::uint32_t copyMatchFast(std::uint8_t* window, std::uint32_t pos, std::uint32_t distance,
                                   std::uint32_t length)
{
    constexpr std::uint32_t kSize = kWindowMask + 1;
    const std::uint32_t back = distance & kWindowMask;
    const std::uint32_t from = (pos - back) & kWindowMask;
    if (back >= 8 && pos + length + 8 <= kSize && from + length + 8 <= kSize) {
        std::uint8_t* to = window + pos;
        const std::uint8_t* src = window + from;
        std::uint32_t left = length;
        for (; left >= 8; left -= 8, to += 8, src += 8)
            copy8(to, src);
        if (left > 0) {
            std::uint64_t fresh;
            std::uint64_t kept;
            std::memcpy(&fresh, src, sizeof fresh);
            std::memcpy(&kept, to, sizeof kept);
            const std::uint64_t mask = ~std::uint64_t{0} << (8 * left);  // bytes to keep, little-endian
            std::uint64_t merged;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            const std::uint64_t keepMask = ~std::uint64_t{0} >> (8 * left);
            merged = (fresh & ~keepMask) | (kept & keepMask);
            (void)mask;
#else
            merged = (fresh & ~mask) | (kept & mask);
#endif
            std::memcpy(to, &merged, sizeof merged);
        }
        return pos + length;
    }
    if (back == 1 && pos + length <= kSize && pos > 0) {
        std::memset(window + pos, window[pos - 1], length);
        return pos + length;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        window[pos] = window[(pos - distance) & kWindowMask];
        pos = (pos + 1) & kWindowMask;
    }
    return pos;
}

unpack::AudioRun audioRun;

// The loop's position, carried into and out of runAudioBytes.
struct AudioBytes {
    std::int32_t pos;
    std::uint32_t bit;
    std::uint32_t writePos;
    std::int32_t remaining;
};

// Multimedia bytes back to back, from a point where the tests at the top of
// an iteration have just been made, for as long as those tests would pass:
// no refill due, input left, no flush due, bytes still wanted. The first
// byte goes without a test. Returns true when it stopped on the new-tables
// code (consumed, the tables not yet read); the caller reads them.
// audioRun.begin() has succeeded.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool runAudioBytes(AudioBytes& io)
{
    UnpackState& s = unpackState;
    const std::uint8_t* const input = s.inputBuffer;
    std::uint8_t* const window = s.window;
    // The bit position as one number: inputPos * 8 + inputBit.
    std::uint32_t at = static_cast<std::uint32_t>(io.pos) * 8 + io.bit;
    std::uint32_t writePos = io.writePos;

    const std::int32_t lastPos = s.inputEnd - 1 < kRefillInLoop ? s.inputEnd - 1 : kRefillInLoop;
    if (lastPos < io.pos)
        return false;  // cannot happen: the caller has just made the tests
    const std::uint32_t lastAt = static_cast<std::uint32_t>(lastPos) * 8 + 7;
    // A flush is due at the top of an iteration once fewer than
    // kFlushMargin bytes are free (all are free when nothing is unflushed);
    // writePos only moves away from flushedPos. Every byte takes one from
    // the bytes still wanted and one from the free room alike, so the loop
    // goes on while the smaller of the two, less the bytes made, is >= 0.
    const std::uint32_t flushed = s.flushedPos;
    const std::uint32_t free = flushed == writePos ? kWindowMask + 1 : (flushed - writePos) & kWindowMask;
    const std::int32_t room = static_cast<std::int32_t>(free - kFlushMargin);
    // Nor past the window's end: writePos then wraps, which the loop's own
    // iteration does.
    const std::int32_t toEnd = static_cast<std::int32_t>(kWindowMask - writePos);
    std::int32_t budget = io.remaining < room ? io.remaining : room;
    if (toEnd < budget)
        budget = toEnd;
    std::int32_t left = budget;
    std::uint8_t* out = window + writePos;

    std::int32_t channelDelta = s.channelDelta;
    std::int32_t channel = s.currentChannel;
    const std::int32_t channels = s.channelCount;
    bool newTables = false;
    for (;;) {
        const std::uint64_t bits = loadBigEndian64(input + (at >> 3));
        const std::uint32_t entry =
            decodePackedInline(s.audioTables[channel & 3], static_cast<std::uint32_t>((bits << (at & 7)) >> 48));
        at += entry & 15;
        const std::uint32_t symbol = entry >> 4;
        if (symbol == unpack::kAudioNewTables) {
            newTables = true;
            break;
        }
        *out++ = audioRun.step(static_cast<std::uint32_t>(channel), channelDelta, symbol);
        if (++channel >= channels)
            channel = 0;
        if (--left < 0 || at > lastAt)
            break;
    }
    s.channelDelta = channelDelta;
    s.currentChannel = channel;
    audioRun.end(s);
    io.pos = static_cast<std::int32_t>(at >> 3);
    io.bit = at & 7;
    const std::uint32_t made = static_cast<std::uint32_t>(out - (window + writePos));
    io.writePos = (writePos + made) & kWindowMask;
    io.remaining -= static_cast<std::int32_t>(made);
    return newTables;
}

void runFastLoop()
{
    UnpackState& s = unpackState;
    ReaderState& rs = readerState;
    std::uint8_t* const window = s.window;
    const std::uint8_t* const input = s.inputBuffer;

    std::uint32_t writePos = s.writePos;
    std::int32_t remaining = rs.remainingOutput;
    std::int32_t pos = s.inputPos;
    std::uint32_t bit = static_cast<std::uint32_t>(s.inputBit);
    bool audio = s.audioMode != 0;

    do {
        writePos &= kWindowMask;
        if (pos > kRefillInLoop) {
            s.inputPos = pos;
            refillInput(false);  // leaves inputBit as it is
            pos = s.inputPos;
        }
        if (pos >= s.inputEnd) {
            remaining = -1;
            break;
        }
        const std::uint32_t flushed = s.flushedPos;
        if (((flushed - writePos) & kWindowMask) < kFlushMargin && flushed != writePos) {
            s.writePos = writePos;
            rs.remainingOutput = remaining;
            flushWindow();
            remaining = rs.remainingOutput;
        }

        const std::uint64_t word = loadBigEndian64(input + pos);
        std::uint32_t used = bit;  // bits of `word` consumed
        const auto peek = [&]() { return static_cast<std::uint32_t>((word << used) >> 48); };
        const auto take = [&](std::uint32_t count) {
            const std::uint32_t value = peek() >> (16 - count);
            used += count;
            return value;
        };
        const auto takeExtra = [&](std::uint32_t count) { return count > 0 ? take(count) : 0u; };
        const auto decode = [&](const DecodeTable& table) {
            std::uint32_t length;
            const std::uint32_t symbol = decodePeeked(table, peek(), length);
            used += length;
            return symbol;
        };
        // Hands the bit position back to readCodeTables and takes it again.
        const auto readTables = [&]() {
            s.inputPos = pos + static_cast<std::int32_t>(used >> 3);
            s.inputBit = static_cast<std::int32_t>(used & 7);
            s.writePos = writePos;
            rs.remainingOutput = remaining;
            readCodeTables();
            pos = s.inputPos;
            bit = static_cast<std::uint32_t>(s.inputBit);
            audio = s.audioMode != 0;
        };

        if (audio) {
            if (!audioRun.begin(s)) {
                // Channel records that decoding never leaves: one byte the
                // plain way, which brings them back into range.
                const std::uint32_t symbol = decode(s.audioTables[s.currentChannel & 3]);
                if (symbol == unpack::kAudioNewTables) {
                    readTables();
                    continue;
                }
                window[writePos] = predictStep(s.audioChannels[s.currentChannel], s.channelDelta, symbol);
                writePos = (writePos + 1) & kWindowMask;
                --remaining;
                if (++s.currentChannel >= s.channelCount)
                    s.currentChannel = 0;
            } else {
                AudioBytes run{pos, bit, writePos, remaining};
                const bool newTables = runAudioBytes(run);
                pos = run.pos;
                bit = run.bit;
                writePos = run.writePos;
                remaining = run.remaining;
                if (newTables) {
                    s.inputPos = pos;
                    s.inputBit = static_cast<std::int32_t>(bit);
                    s.writePos = writePos;
                    rs.remainingOutput = remaining;
                    readCodeTables();
                    pos = s.inputPos;
                    bit = static_cast<std::uint32_t>(s.inputBit);
                    audio = s.audioMode != 0;
                }
                continue;
            }
        } else {
            const std::uint32_t symbol = decode(s.mainTable);
            if (symbol < 256) {
                window[writePos] = static_cast<std::uint8_t>(symbol);
                writePos = (writePos + 1) & kWindowMask;
                --remaining;
            } else if (symbol == unpack::kLzNewTables) {
                readTables();
                continue;
            } else {
                std::uint32_t distance;
                std::uint32_t length;
                bool newMatch = true;
                if (symbol == 256) {
                    distance = s.lastDistance;
                    length = s.lastLength;
                    newMatch = false;
                } else if (symbol < 261) {
                    distance = s.recentDistances[(s.recentIndex - (symbol - 256)) & 3];
                    const std::uint32_t slot = decode(s.recentLengthTable);
                    length = lengthBase[slot] + 2 + takeExtra(lengthExtraBits[slot]);
                    length += (distance >= 257) + (distance >= 8192) + (distance >= 262144);
                } else if (symbol < 269) {
                    const std::uint32_t slot = symbol - 261;
                    distance = shortDistanceBase[slot] + 1 + take(shortDistanceExtraBits[slot]);
                    length = 2;
                } else {
                    const std::uint32_t slot = symbol - 270;
                    length = lengthBase[slot] + 3 + takeExtra(lengthExtraBits[slot]);
                    const std::uint32_t distanceSlot = decode(s.distanceTable);
                    distance = distanceBase[distanceSlot] + 1 + takeExtra(distanceExtraBits[distanceSlot]);
                    length += (distance >= 8192) + (distance >= 262144);
                }
                s.recentDistances[s.recentIndex & 3] = distance;
                ++s.recentIndex;
                if (newMatch) {
                    s.lastDistance = distance;
                    s.lastLength = length;
                }
                remaining -= static_cast<std::int32_t>(length);
                writePos = copyMatchFast(window, writePos, distance, length);
            }
        }
        pos += static_cast<std::int32_t>(used >> 3);
        bit = used & 7;
    } while (remaining >= 0);

    s.writePos = writePos;
    rs.remainingOutput = remaining;
    s.inputPos = pos;
    s.inputBit = static_cast<std::int32_t>(bit);
}
}  // namespace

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
    if (zeroedWindow != s.window || promisedWindow != s.window) {
        std::memset(s.window, 0, rar::kWindowSize);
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
    std::memset(window, 0, rar::kWindowSize);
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
    ReaderState& rs = readerState;

    s.window = window;
    initUnpack();
    refillInput(true);
    if (!(rs.fileHeader.flags & rar::kFileSolid))
        readCodeTables();

    const std::uint32_t startPos = s.writePos;
    if (--rs.remainingOutput >= 0) {
        zeroedWindow = nullptr;
        if (plainSelected)
            runPlainLoop();
        else
            runFastLoop();
    }

    readTablesAtEnd();
    if (s.writePos != startPos)
        zeroedWindow = nullptr;

    if (rs.wanted)
        flushRun();
    s.flushedPos = s.writePos;
}
