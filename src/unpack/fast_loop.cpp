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
// - Symbols through the quick tables, each indexed by its own width: in LZ
//   runs the main and distance codes through run entries made from them
//   (lz_run_entries.h), in multimedia runs by a shift worked out once per
//   run (channelCode, audio_rounds.h), elsewhere by decodePackedInline.
// - Match copies by blocks where that gives the bytes of a byte-by-byte copy
//   (copyMatchFast), each made once the next symbol is decoded.
// - The predictor on copies of its channel records (unpack::AudioRun), and
//   in long multimedia entries two codes per lookup (pair tables).
//
// A run stops before the symbol at whose start one of the tests would fire,
// and after the new-tables code, which the outer loop reads with
// readCodeTables. So refills, flushes and table sets happen at the same bit
// positions and output counts as one symbol at a time would make them; the
// tests hold the loop to a plain form of that (tests/reference).

#include "format/lz_alphabet.h"
#include "unpack/always_inline.h"
#include "unpack/audio_loop.h"
#include "unpack/bit_input.h"
#include "unpack/bit_window.h"
#include "unpack/code_tables.h"
#include "unpack/decode_loops.h"
#include "unpack/decode_table.h"
#include "unpack/long_match_bonus.h"
#include "unpack/lz_run_entries.h"
#include "unpack/match_copy.h"
#include "unpack/unpack.h"

namespace {

using rar20::kWindowMask;
using unpack::BitWindow;
using unpack::copyMatchFast;
using unpack::kFlushMargin;
using unpack::kLongBonus;
using unpack::kRefillInLoop;
using unpack::kWrapFreeMargin;
using unpack::lastRunStart;
using unpack::LoopPosition;
using unpack::runBudget;

using rar20::kLengthBase;
using rar20::kLengthExtraBits;
using rar20::kShortDistanceBase;
using rar20::kShortDistanceExtraBits;

// One LZ table's lookup for a run: the quick table indexed straight from
// the top of the bit register, by the table's own width (fitted to its
// codes) worked out once per run rather than read at every symbol. A record
// cleared to zeros has width 0 and reads as one of width 1: both entries
// are 0.
class RunTable {
public:
    explicit RunTable(const DecodeTable& table)
        : table_(table), shift_(BitWindow::kWordBits - (table.quickBits != 0 ? table.quickBits : 1))
    {}
    // The symbol shifted left by 4 and the code length, as decodePackedInline
    // gives them for a full table.
    std::uint32_t decode(const BitWindow& in) const
    {
        const std::uint32_t entry = table_.quick[in.peekTop(shift_)];
        if (entry != 0)
            return entry;
        return decodePackedLong(table_, in.peek16());
    }

private:
    const DecodeTable& table_;
    std::uint32_t shift_;
};

// One of the runs' entry tables (lz_run_entries.h), indexed straight from
// the top of the bit register by a shift fixed at compile time; a code
// longer than its bits is found by the decode table's limits and made into
// an entry on the spot. Both tables are reached from the one record that
// holds them, so that the loop keeps one base register for the two.
template <unpack::LzRunTable unpack::LzRunTables::*kRun, DecodeTable UnpackState::*kTable,
          unpack::LzRunEntry (*kMake)(std::uint32_t)>
class RunEntries {
public:
    explicit RunEntries(const unpack::LzRunTables& tables) : tables_(tables) {}
    // The entry of the code at the register's top; consumes nothing.
    unpack::LzRunEntry decode(const BitWindow& in) const
    {
        const unpack::LzRunEntry entry = peek(in);
        if (entry != 0)
            return entry;
        return kMake(decodePackedLong(unpackState.*kTable, in.peek16()));
    }
    // The same where the quick bits hold the code, else 0.
    unpack::LzRunEntry peek(const BitWindow& in) const
    {
        return (tables_.*kRun).entries[in.peekTop(kShift)];
    }
    static constexpr std::uint32_t quickBits() { return unpack::kLzRunBits; }

private:
    static constexpr std::uint32_t kShift = BitWindow::kWordBits - unpack::kLzRunBits;
    const unpack::LzRunTables& tables_;
};

// LZ symbols from a point where the outer loop has just made its tests.
// Returns true when it stopped on the new-tables code (consumed, the tables
// not yet read).
//
// With kMayWrap false the run starts at least kWrapFreeMargin bytes before
// the window's end and stops before a symbol that would start closer to it,
// so that writePos never wraps and the match copies test only their
// source. With kMayWrap true the run starts closer than that and stops once
// writePos has passed the end, so that the next run can be wrap-free.
template <bool kMayWrap>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool runLzSymbols(LoopPosition& io, const unpack::LzRunTables& tables)
{
    UnpackState& s = unpackState;
    std::uint8_t* const window = s.window;
    // A symbol starts only where the register's bytes end at or before the
    // last byte at which a run may start: the test needs no bit count, and
    // stopping a few bytes early only hands the next symbols to a new run.
    const std::int32_t lastByte = lastRunStart(s) >> 3;
    std::int32_t budget = runBudget(s, io.writePos, io.remaining);
    const auto toEnd = static_cast<std::int32_t>(kWindowMask + 1 - io.writePos);
    const std::int32_t endBudget =
        kMayWrap ? toEnd : toEnd - static_cast<std::int32_t>(kWrapFreeMargin);
    if (endBudget < budget)
        budget = endBudget;
    // The bytes the run may still make. Where writePos does not wrap they
    // are the distance to a last position, which spares the loop a register.
    std::int32_t countedLeft = budget;
    const std::int32_t lastPos = static_cast<std::int32_t>(io.writePos) + budget;
    std::uint32_t writePos = io.writePos;
    const auto left = [&]() {
        return kMayWrap ? countedLeft : lastPos - static_cast<std::int32_t>(writePos);
    };
    // left() < 0, as one compare where writePos does not wrap and the
    // register is wide; the 32-bit loop, short of registers, keeps the
    // subtraction, whose code ran as fast there.
    const auto spent = [&]() {
        if (kMayWrap)
            return countedLeft < 0;
        if (BitWindow::kWordBits == 64)
            return static_cast<std::int32_t>(writePos) > lastPos;
        return left() < 0;
    };
    BitWindow in(s.inputBuffer, io.at);
    const RunEntries<&unpack::LzRunTables::main, &UnpackState::mainTable, unpack::mainRunEntry>
        mainEntries(tables);
    const RunEntries<&unpack::LzRunTables::distance, &UnpackState::distanceTable,
                     unpack::distanceRunEntry>
        distanceEntries(tables);
    const RunTable recentLengthTable(s.recentLengthTable);
    bool newTables = false;
    // A match is copied only once the symbol after it is decoded: its
    // source, which may lie up to the window's size back and so outside the
    // caches, is fetched ahead while that symbol decodes, and the copy's
    // wait for it does not hold up the decoding behind it. The symbols read
    // no window bytes, so only the order of the writes matters: the pending
    // copy goes before every later write. The pending match is the last
    // one, so its distance is s.lastDistance until the copy. Where the
    // register is 32 bits wide, the pending copy's state spills: matches
    // are copied at once there.
    constexpr bool kDeferCopies = BitWindow::kWordBits == 64;
    constexpr bool kEarlyLookup = BitWindow::kWordBits == 64;
    std::uint32_t pendingLength = 0;
    const auto copyPending = [&]()
#if defined(__GNUC__)
        __attribute__((always_inline))
#endif
    {
        if (pendingLength != 0)
            copyMatchFast<kMayWrap>(window, (writePos - pendingLength) & kWindowMask,
                                    s.lastDistance, pendingLength);
        pendingLength = 0;
    };
    for (;;) {
        // A symbol reads at most 15 + 5 + 15 + 16 = 51 bits: one refill
        // where the register is wide, three where it is not.
        //
        // Where the register is wide, the main code is looked up from the
        // bits it holds before the refill, so that the lookup does not wait
        // for the refill's load: where those bits cover the quick bits, the
        // entry is the one the refilled register gives (a refill only adds
        // bits below them). The 32-bit loop, with eight registers, ran the
        // text slower this way under wine and looks up after the refill.
        //
        // The entry held is chosen without a branch (0 where the bits did
        // not cover the quick bits), so that one test, mostly not taken,
        // sends both a short register and a long code to the lookup after
        // the refill.
        const unpack::LzRunEntry early = kEarlyLookup ? mainEntries.peek(in) : 0;
        const unpack::LzRunEntry held =
            early & (0u - static_cast<std::uint32_t>(in.bitCount() >= mainEntries.quickBits()));
        in.refill();
        const unpack::LzRunEntry entry = held != 0 ? held : mainEntries.decode(in);
        // The common match, with its own length and distance, is tested for
        // first: it makes most of the bytes of compressible content.
        std::uint32_t distance;
        std::uint32_t length;
        if (entry & unpack::kLzRunLongMatch) {
            // A code and its length's extra bits take at most 20 bits, which
            // every refill leaves.
            length = unpack::lzRunMatchValue(entry) +
                     in.takeWithCode(entry, unpack::lzRunExtraBits(entry));
            in.refillBetween();
            const unpack::LzRunEntry distanceEntry = distanceEntries.decode(in);
            // A refill leaves at least 51 bits in a 64-bit register, enough
            // for any code and its extra bits. Where the register is
            // narrower it still mostly holds both (the extra bits of a far
            // slot with a short code), and then they come in one step: a
            // refill between them puts its load on the chain from this
            // symbol to the next.
            if (BitWindow::kRefilled >= 51 || unpack::lzRunBits(distanceEntry) <= in.bitCount()) {
                distance = unpack::lzRunDistance(distanceEntry) +
                           in.takeWithCode(distanceEntry, unpack::lzRunExtraBits(distanceEntry));
            } else {
                // Up to 31 bits: the code first, then the extra bits.
                const std::uint32_t extra = unpack::lzRunExtraBits(distanceEntry);
                in.skip(unpack::lzRunBits(distanceEntry) - extra);
                in.refillBetween();
                distance = unpack::lzRunDistance(distanceEntry) + in.take(extra);
            }
            length += kLongBonus(distance);
        } else if (unpack::lzRunIsLiteral(entry)) {
            in.skipEntry(entry);
            copyPending();
            window[writePos] = unpack::lzRunByte(entry);
            writePos = kMayWrap ? (writePos + 1) & kWindowMask : writePos + 1;
            if (kMayWrap)
                --countedLeft;
            if (spent() || static_cast<std::int32_t>(in.nextByte()) > lastByte)
                break;
            // Where the register is wide, the literals that follow come
            // from the same refill while it still holds a whole code (15
            // bits): until the next refill the input has nothing new to
            // test. The first other symbol is looked up again after the
            // refill at the top.
            if (BitWindow::kRefilled >= 51) {
                while (!spent() && in.bitCount() >= 15) {
                    const unpack::LzRunEntry next = mainEntries.peek(in);
                    if (!unpack::lzRunIsLiteral(next))
                        break;
                    in.skipEntry(next);
                    window[writePos] = unpack::lzRunByte(next);
                    writePos = kMayWrap ? (writePos + 1) & kWindowMask : writePos + 1;
                    if (kMayWrap)
                        --countedLeft;
                }
                if (spent())
                    break;
            }
            continue;
        } else {
            in.skipEntry(entry);
            const std::uint32_t symbol = unpack::lzRunMatchValue(entry);
            if (symbol == rar20::kLzNewTables) {
                newTables = true;
                break;
            }
            if (symbol == rar20::kRepeatLastSymbol) {
                distance = s.lastDistance;
                length = s.lastLength;
            } else {
                if (symbol < rar20::kFirstShortSymbol) {
                    distance =
                        s.recentDistances[(s.recentIndex - (symbol - rar20::kRepeatLastSymbol)) &
                                          3];
                    in.refillBetween();
                    const std::uint32_t slotEntry = recentLengthTable.decode(in);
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
            }
        }
        s.recentDistances[s.recentIndex & 3] = distance;
        ++s.recentIndex;
        if (kMayWrap)
            countedLeft -= static_cast<std::int32_t>(length);
        const std::uint32_t from = (writePos - distance) & kWindowMask;
#if defined(__GNUC__)
        __builtin_prefetch(window + from);
#endif
        copyPending();
        s.lastDistance = distance;
        s.lastLength = length;
        pendingLength = length;
        writePos = kMayWrap ? (writePos + length) & kWindowMask : writePos + length;
        if (!kDeferCopies)
            copyPending();
        if (spent() || static_cast<std::int32_t>(in.nextByte()) > lastByte)
            break;
    }
    copyPending();
    io.at = in.position();
    io.writePos = writePos;
    io.remaining -= budget - left();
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
    // The runs' entries for the LZ tables, taken at the first LZ run and at
    // the first after every table set read here (another entry may have read
    // a table set since the last call): current by the records' build
    // numbers, made again where a record was rebuilt.
    const unpack::LzRunTables* lzTables = nullptr;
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
        if (!audio) {
            if (lzTables == nullptr)
                lzTables = &unpack::currentLzRunTables(s.mainTable, s.distanceTable);
            newTables = io.writePos + kWrapFreeMargin <= kWindowMask + 1
                            ? runLzSymbols<false>(io, *lzTables)
                            : runLzSymbols<true>(io, *lzTables);
        } else
            newTables = unpack::runAudioSymbols(io);
        if (newTables) {
            store();
            readCodeTables();
            load();
            lzTables = nullptr;
            audio = s.audioMode != 0;
        }
    } while (io.remaining >= 0);
    store();
}
