// The decoder's loop over the symbols of an entry.
//
// Decoded one symbol at a time, the format asks for three tests before
// every symbol: a refill once the input position passes its threshold, the
// end of the entry once its input is used up, and a flush once the window
// has too little room left before unflushed bytes. This loop makes those
// tests in an outer loop and then starts a run: symbols back to back, LZ or
// multimedia, for as long as none of the tests could come out otherwise,
// with the state that every symbol touches held in locals:
//
// - The input bits in one 64-bit register (BitWindow), topped up by whole
//   bytes from one 8-byte load, so that the next code's first bits are a
//   shift away instead of a load and a shift.
// - Symbols through the quick tables (decodePackedInline).
// - Match copies by blocks where that gives the bytes of a byte-by-byte copy
//   (copyMatchFast).
// - The predictor on copies of its channel records (unpack::AudioRun), and
//   in long multimedia entries two codes per lookup (pair tables).
//
// A run stops before the symbol at whose start one of the tests would fire,
// and after the new-tables code, which the outer loop reads with
// readCodeTables. So refills, flushes and table sets happen at the same bit
// positions and output counts as one symbol at a time would make them; the
// tests hold the loop to a plain form of that (tests/reference).

#include <cstring>

#include "format/lz_alphabet.h"
#include "unpack/audio_loop.h"
#include "unpack/bit_input.h"
#include "unpack/bit_window.h"
#include "unpack/code_tables.h"
#include "unpack/decode_loops.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"

namespace {

using rar20::kWindowMask;
using unpack::BitWindow;
using unpack::kFlushMargin;
using unpack::kRefillInLoop;
using unpack::lastRunStart;
using unpack::LoopPosition;
using unpack::runBudget;

using rar20::kDistanceBase;
using rar20::kDistanceExtraBits;
using rar20::kLengthBase;
using rar20::kLengthExtraBits;
using rar20::kShortDistanceBase;
using rar20::kShortDistanceExtraBits;

inline void copy8(std::uint8_t* to, const std::uint8_t* from)
{
    std::uint64_t v;
    std::memcpy(&v, from, sizeof v);
    std::memcpy(to, &v, sizeof v);
}

// Copies `length` bytes from `distance` back to `pos` and returns the new
// write position (not masked); the bytes come out as from the byte-by-byte
// copy of copyMatch. Byte i of the copy sees a byte that the copy itself
// wrote only when i >= distance (modulo the window): with a distance of 8 or
// more, each 8-byte block reads only bytes that are final, and blocks run
// forward, so where neither side wraps around the window's end the blocks
// give the same bytes. A last block shorter than 8 keeps the bytes past the
// match as they were. Distances below 8 and copies that wrap go byte by byte.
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
            std::uint64_t merged;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            const std::uint64_t keepMask = ~std::uint64_t{0} >> (8 * left);
#else
            const std::uint64_t keepMask = ~std::uint64_t{0} << (8 * left);
#endif
            merged = (fresh & ~keepMask) | (kept & keepMask);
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

// LZ symbols from a point where the outer loop has just made its tests.
// Returns true when it stopped on the new-tables code (consumed, the tables
// not yet read).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool runLzSymbols(LoopPosition& io)
{
    UnpackState& s = unpackState;
    std::uint8_t* const window = s.window;
    // A symbol starts only where the register's bytes end at or before the
    // last byte at which a run may start: the test needs no bit count, and
    // stopping a few bytes early only hands the next symbols to a new run.
    const std::int32_t lastByte = lastRunStart(s) >> 3;
    const std::int32_t budget = runBudget(s, io.writePos, io.remaining);
    std::int32_t left = budget;
    std::uint32_t writePos = io.writePos;
    BitWindow in(s.inputBuffer, io.at);
    bool newTables = false;
    for (;;) {
        // A symbol reads at most 15 + 5 + 15 + 16 = 51 bits: one refill
        // where the register is wide, three where it is not.
        in.refill();
        const std::uint32_t entry = decodePackedInline(s.mainTable, in.peek16());
        in.skip(entry & 15);
        const std::uint32_t symbol = entry >> 4;
        if (symbol < rar20::kLiteralSymbols) {
            window[writePos] = static_cast<std::uint8_t>(symbol);
            writePos = (writePos + 1) & kWindowMask;
            --left;
        } else if (symbol == rar20::kLzNewTables) {
            newTables = true;
            break;
        } else {
            std::uint32_t distance;
            std::uint32_t length;
            // The common match, with its own length and distance, is tested
            // for first.
            if (symbol > rar20::kLzNewTables) {
                const std::uint32_t slot = symbol - rar20::kFirstLongSymbol;
                length = kLengthBase[slot] + 3 + in.take(kLengthExtraBits[slot]);
                in.refillBetween();
                const std::uint32_t distanceEntry =
                    decodePackedInline(s.distanceTable, in.peek16());
                in.skip(distanceEntry & 15);
                const std::uint32_t distanceSlot = distanceEntry >> 4;
                in.refillBetween();
                distance =
                    kDistanceBase[distanceSlot] + 1 + in.take(kDistanceExtraBits[distanceSlot]);
                length += rar20::longLengthBonus(distance);
                s.lastDistance = distance;
                s.lastLength = length;
            } else if (symbol == rar20::kRepeatLastSymbol) {
                distance = s.lastDistance;
                length = s.lastLength;
            } else {
                if (symbol < rar20::kFirstShortSymbol) {
                    distance =
                        s.recentDistances[(s.recentIndex - (symbol - rar20::kRepeatLastSymbol)) &
                                          3];
                    in.refillBetween();
                    const std::uint32_t slotEntry =
                        decodePackedInline(s.recentLengthTable, in.peek16());
                    in.skip(slotEntry & 15);
                    const std::uint32_t slot = slotEntry >> 4;
                    length = kLengthBase[slot] + 2 + in.take(kLengthExtraBits[slot]);
                    length += rar20::recentLengthBonus(distance);
                } else {
                    const std::uint32_t slot = symbol - rar20::kFirstShortSymbol;
                    distance =
                        kShortDistanceBase[slot] + 1 + in.take(kShortDistanceExtraBits[slot]);
                    length = 2;
                }
                s.lastDistance = distance;
                s.lastLength = length;
            }
            s.recentDistances[s.recentIndex & 3] = distance;
            ++s.recentIndex;
            left -= static_cast<std::int32_t>(length);
            writePos = copyMatchFast(window, writePos, distance, length) & kWindowMask;
        }
        if (left < 0 || static_cast<std::int32_t>(in.nextByte()) > lastByte)
            break;
    }
    io.at = in.position();
    io.writePos = writePos;
    io.remaining -= budget - left;
    return newTables;
}

}  // namespace

void runFastLoop()
{
    UnpackState& s = unpackState;
    UnpackIo& entry = unpackIo;
    LoopPosition io{static_cast<std::uint32_t>(s.inputPos) * 8 +
                        static_cast<std::uint32_t>(s.inputBit),
                    s.writePos, entry.remainingOutput};
    // Hands the loop's place to the calls that read it from the records.
    const auto store = [&]() {
        s.inputPos = static_cast<std::int32_t>(io.at >> 3);
        s.inputBit = static_cast<std::int32_t>(io.at & 7);
        s.writePos = io.writePos;
        entry.remainingOutput = io.remaining;
    };
    const auto load = [&]() {
        io.at = static_cast<std::uint32_t>(s.inputPos) * 8 + static_cast<std::uint32_t>(s.inputBit);
        io.writePos = s.writePos;
        io.remaining = entry.remainingOutput;
    };

    bool audio = s.audioMode != 0;
    do {
        io.writePos &= kWindowMask;
        if (static_cast<std::int32_t>(io.at >> 3) > kRefillInLoop) {
            store();
            refillInput(false);  // leaves inputBit as it is
            load();
        }
        if (static_cast<std::int32_t>(io.at >> 3) >= s.inputEnd) {
            io.remaining = -1;
            break;
        }
        const std::uint32_t flushed = s.flushedPos;
        if (((flushed - io.writePos) & kWindowMask) < kFlushMargin && flushed != io.writePos) {
            store();
            flushWindow();
            load();
        }

        bool newTables;
        if (!audio)
            newTables = runLzSymbols(io);
        else
            newTables = unpack::runAudioSymbols(io);
        if (newTables) {
            store();
            readCodeTables();
            load();
            audio = s.audioMode != 0;
        }
    } while (io.remaining >= 0);
    store();
}
