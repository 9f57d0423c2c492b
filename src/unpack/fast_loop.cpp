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
// - Symbols through the quick tables (decodePackedInline; in LZ runs
//   straight from the register, by each table's own width).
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
#include "unpack/audio_predictor.h"
#include "unpack/audio_rounds.h"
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
using unpack::kPairBits;
using unpack::kRefillInLoop;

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
//
// With kMayWrap false the caller promises that pos + length + 8 is at most
// the window's size (runLzSymbols stops its runs short of the window's end
// for that), so only the source's end is tested.
template <bool kMayWrap>
inline std::uint32_t copyMatchFast(std::uint8_t* window, std::uint32_t pos, std::uint32_t distance,
                                   std::uint32_t length)
{
    constexpr std::uint32_t kSize = kWindowMask + 1;
    const std::uint32_t back = distance & kWindowMask;
    const std::uint32_t from = (pos - back) & kWindowMask;
    const bool blocks = kMayWrap
                            ? back >= 8 && pos + length + 8 <= kSize && from + length + 8 <= kSize
                            : back >= 8 && from + length + 8 <= kSize;
    if (blocks) {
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
    if (back == 1 && (!kMayWrap || pos + length <= kSize) && pos > 0) {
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

// The loop's place, carried into and out of a run.
struct LoopPosition {
    std::uint32_t at;        // inputPos * 8 + inputBit
    std::uint32_t writePos;  // within the window
    std::int32_t remaining;  // unpackIo.remainingOutput
};

// The last bit position at which an iteration starts without a refill and
// without the used-up-input stop: inputPos at most kRefillInLoop and below
// inputEnd. Negative when no such position exists.
std::int32_t lastRunStart(const UnpackState& s)
{
    const std::int32_t lastPos = s.inputEnd - 1 < kRefillInLoop ? s.inputEnd - 1 : kRefillInLoop;
    return lastPos * 8 + 7;
}

// How many bytes a run may make after its first symbol and still start the
// next one: a flush is due at the top of an iteration once fewer than
// kFlushMargin bytes are free (all are free when nothing is unflushed, and
// writePos only moves away from flushedPos), and the loop ends once
// `remaining` falls below 0. Every byte takes one from both alike.
std::int32_t runBudget(const UnpackState& s, std::uint32_t writePos, std::int32_t remaining)
{
    const std::uint32_t flushed = s.flushedPos;
    const std::uint32_t free =
        flushed == writePos ? kWindowMask + 1 : (flushed - writePos) & kWindowMask;
    const std::int32_t room = static_cast<std::int32_t>(free - kFlushMargin);
    return remaining < room ? remaining : room;
}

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

// A run whose symbols all start at least this far before the window's end
// writes nothing past it, the 8-byte blocks of a match copy included.
constexpr std::uint32_t kWrapFreeMargin = rar20::kMaxMatchLength + 8;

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
bool runLzSymbols(LoopPosition& io)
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
    std::int32_t left = budget;
    std::uint32_t writePos = io.writePos;
    BitWindow in(s.inputBuffer, io.at);
    const RunTable mainTable(s.mainTable);
    const RunTable distanceTable(s.distanceTable);
    const RunTable recentLengthTable(s.recentLengthTable);
    bool newTables = false;
    for (;;) {
        // A symbol reads at most 15 + 5 + 15 + 16 = 51 bits: one refill
        // where the register is wide, three where it is not.
        in.refill();
        const std::uint32_t entry = mainTable.decode(in);
        in.skip(entry & 15);
        const std::uint32_t symbol = entry >> 4;
        if (symbol < rar20::kLiteralSymbols) {
            window[writePos] = static_cast<std::uint8_t>(symbol);
            writePos = kMayWrap ? (writePos + 1) & kWindowMask : writePos + 1;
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
                const std::uint32_t distanceEntry = distanceTable.decode(in);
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
                s.lastDistance = distance;
                s.lastLength = length;
            }
            s.recentDistances[s.recentIndex & 3] = distance;
            ++s.recentIndex;
            left -= static_cast<std::int32_t>(length);
            writePos = copyMatchFast<kMayWrap>(window, writePos, distance, length);
            if (kMayWrap)
                writePos &= kWindowMask;
        }
        if (left < 0 || static_cast<std::int32_t>(in.nextByte()) > lastByte)
            break;
    }
    io.at = in.position();
    io.writePos = writePos;
    io.remaining -= budget - left;
    return newTables;
}

// Two multimedia codes in one lookup. For channel c, every value of the
// next kPairBits bits gives the residuals of the two codes they begin with,
// the first by c's table and the second by the next channel's, when both
// lie within those bits and neither is the new-tables code; else 0. An entry
// holds the two codes' bits in its low six bits, the first residual in bits
// 8 to 15 and the second in bits 16 to 23.
//
// The entries come from the quick tables: a code of kQuickBits bits or
// fewer is found by its own bits alone, whatever follows them (see
// buildQuickTable), so the second code is looked up with the bits past the
// pair's end taken as zeros and kept only if it ends within the pair. The
// tables are made again whenever the quick tables or the channel count
// differ from those they were made from.
struct PairTables {
    std::int32_t channelCount = 0;
    std::uint16_t madeFrom[rar20::kMaxChannels][1u << unpack::kQuickBits];
    std::uint32_t entries[rar20::kMaxChannels][1u << kPairBits];
};
PairTables pairTables;

void makePairTable(const DecodeTable& first, const DecodeTable& second, std::uint32_t* entries)
{
    constexpr std::uint32_t kMask = (1u << kPairBits) - 1;
    constexpr std::uint32_t kToQuick = kPairBits - unpack::kQuickBits;
    for (std::uint32_t bits = 0; bits <= kMask; ++bits) {
        entries[bits] = 0;
        const std::uint32_t one = first.quick[bits >> kToQuick];
        const std::uint32_t oneLength = one & 15;
        if (one == 0 || (one >> 4) == rar20::kAudioNewTables || oneLength >= kPairBits)
            continue;
        const std::uint32_t two = second.quick[((bits << oneLength) & kMask) >> kToQuick];
        const std::uint32_t length = oneLength + (two & 15);
        if (two == 0 || (two >> 4) == rar20::kAudioNewTables || length > kPairBits)
            continue;
        entries[bits] = length | (one >> 4) << 8 | (two >> 4) << 16;
    }
}

// Making the tables costs about as much as decoding a few thousand bytes,
// and they last only until the next table set: they are made (when they are
// not current) only while at least this many bytes of the entry are still
// due, and the channels go without them otherwise.
constexpr std::int32_t kPairTablesFrom = 1 << 17;

// Makes the pair tables for the current tables when they are not, and hands
// each channel its own, or none.
void preparePairTables(const UnpackState& s, std::int32_t remaining)
{
    const std::int32_t channels = s.channelCount;
    if (remaining < kPairTablesFrom) {
        for (std::int32_t c = 0; c < channels; ++c)
            audioRun.channel(c).pairs = nullptr;
        return;
    }
    bool current = pairTables.channelCount == channels;
    for (std::int32_t c = 0; current && c < channels; ++c)
        current = std::memcmp(pairTables.madeFrom[c], s.audioTables[c].quick,
                              sizeof pairTables.madeFrom[c]) == 0;
    if (!current) {
        for (std::int32_t c = 0; c < channels; ++c) {
            std::memcpy(pairTables.madeFrom[c], s.audioTables[c].quick,
                        sizeof pairTables.madeFrom[c]);
            makePairTable(s.audioTables[c], s.audioTables[(c + 1) % channels],
                          pairTables.entries[c]);
        }
        pairTables.channelCount = channels;
    }
    for (std::int32_t c = 0; c < channels; ++c)
        audioRun.channel(c).pairs = pairTables.entries[c];
}

// Multimedia bytes, as runLzSymbols runs LZ symbols; also stops at the
// window's end, where writePos wraps. audioRun.begin() has succeeded.
//
// The bytes go in segments that end where a channel adapts its weights, so
// that the loop over a segment's bytes makes no call and keeps no byte
// count: it follows the ring of channels and spends two budgets, bytes and
// bits, each tested with one subtraction.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool runAudioBytes(LoopPosition& io)
{
    using Channel = unpack::AudioRun::Channel;
    UnpackState& s = unpackState;
    std::uint8_t* const window = s.window;
    std::int32_t budget = runBudget(s, io.writePos, io.remaining);
    const std::int32_t toEnd = static_cast<std::int32_t>(kWindowMask - io.writePos);
    if (toEnd < budget)
        budget = toEnd;
    // The first byte goes without the tests, the next ones while the budget lasts.
    std::uint32_t allowed = static_cast<std::uint32_t>(budget < 0 ? 0 : budget) + 1;
    // The run stops after the code that ends past lastRunStart.
    const std::int32_t lastAt = lastRunStart(s);
    std::uint8_t* const start = window + io.writePos;
    std::uint8_t* out = start;
    BitWindow in(s.inputBuffer, io.at);

    preparePairTables(s, io.remaining);
    std::int32_t channelDelta = s.channelDelta;
    const std::int32_t firstChannel = s.currentChannel;
    const std::int32_t channels = s.channelCount;
    // Whole rounds first where a vector form runs them; the bytes below go
    // on from where they stopped, on the same channel.
    std::uint32_t madeInRounds = 0;
    if (const unpack::AudioRounds rounds = unpack::chosenAudioRounds().run;
        rounds != nullptr && channels >= 2) {
        unpack::AudioRoundsRun r{&in, out, allowed, lastAt, firstChannel, channels, channelDelta};
        madeInRounds = rounds(audioRun, r);
        out = r.out;
        allowed -= madeInRounds;
        channelDelta = r.channelDelta;
    }
    // The adaptations come at the same places in every 32 x channels bytes:
    // the next one is at byte nextAdaptation of the run (from 1).
    const unpack::AudioRun::Schedule schedule = audioRun.adaptations(firstChannel, channels);
    std::int32_t adaptationIndex = 0;
    std::uint32_t nextAdaptation = schedule.at[0];
    std::uint32_t made = 0;
    Channel* c = &audioRun.channel(firstChannel);
    bool newTables = false;
    bool stop = false;
    while (!stop) {
        std::uint32_t segment = nextAdaptation - made;
        segment = allowed < segment ? allowed : segment;
        // The run stops after the code that ends past lastAt. A code has at
        // most 15 bits, so that many codes cannot reach it: they go without
        // the test, which follows the segment. Within 15 bits of it the
        // segments are one code long.
        const std::int32_t bitsLeft = lastAt - static_cast<std::int32_t>(in.position());
        const std::uint32_t safe = bitsLeft >= 15 ? static_cast<std::uint32_t>(bitsLeft / 15) : 1;
        segment = safe < segment ? safe : segment;
        std::uint8_t* const segmentStart = out;
        std::uint32_t count = segment;
        do {
            in.refillBelow(15);  // a code has at most 15 bits, a pair kPairBits
            const std::uint32_t pair =
                count >= 2 && c->pairs != nullptr ? c->pairs[in.peek16() >> (16 - kPairBits)] : 0;
            if (pair != 0) {
                in.skip(pair & 63);
                *out++ = unpack::AudioRun::stepOn(*c, channelDelta, (pair >> 8) & 0xFF);
                c = c->next;
                *out++ = unpack::AudioRun::stepOn(*c, channelDelta, pair >> 16);
                c = c->next;
                count -= 2;
                continue;
            }
            const std::uint32_t entry = decodePackedInline(*c->table, in.peek16());
            in.skip(entry & 15);
            const std::uint32_t symbol = entry >> 4;
            if (symbol == rar20::kAudioNewTables) {
                newTables = true;
                stop = true;
                break;
            }
            *out++ = unpack::AudioRun::stepOn(*c, channelDelta, symbol);
            c = c->next;
            --count;
        } while (count != 0);
        if (static_cast<std::int32_t>(in.position()) > lastAt)
            stop = true;

        const std::uint32_t segmentMade = static_cast<std::uint32_t>(out - segmentStart);
        made += segmentMade;
        if (made == nextAdaptation) {
            unpack::AudioRun::adapt(audioRun.channel(schedule.who[adaptationIndex]));
            const std::uint32_t round = nextAdaptation - schedule.at[adaptationIndex];
            if (++adaptationIndex == channels) {
                adaptationIndex = 0;
                nextAdaptation = round + schedule.period + schedule.at[0];
            } else {
                nextAdaptation = round + schedule.at[adaptationIndex];
            }
        }
        allowed -= segmentMade;
        if (allowed == 0)
            stop = true;
    }
    audioRun.countBytes(firstChannel, channels, made);
    const std::int32_t channel = static_cast<std::int32_t>(c - &audioRun.channel(0));
    s.channelDelta = channelDelta;
    s.currentChannel = channel;
    audioRun.end(s);
    io.at = in.position();
    io.writePos = (io.writePos + madeInRounds + made) & kWindowMask;
    io.remaining -= static_cast<std::int32_t>(madeInRounds + made);
    return newTables;
}

// One multimedia byte by predictStep on the channel records themselves:
// for records that decoding never leaves (set by hand), which audioRun
// refuses; the step brings them back into range.
bool stepAudioByte(LoopPosition& io)
{
    UnpackState& s = unpackState;
    BitWindow in(s.inputBuffer, io.at);
    const std::uint32_t entry =
        decodePackedInline(s.audioTables[s.currentChannel & 3], in.peek16());
    in.skip(entry & 15);
    io.at = in.position();
    const std::uint32_t symbol = entry >> 4;
    if (symbol == rar20::kAudioNewTables)
        return true;
    s.window[io.writePos] = predictStep(s.audioChannels[s.currentChannel], s.channelDelta, symbol);
    io.writePos = (io.writePos + 1) & kWindowMask;
    --io.remaining;
    if (++s.currentChannel >= s.channelCount)
        s.currentChannel = 0;
    return false;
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
            newTables = io.writePos + kWrapFreeMargin <= kWindowMask + 1 ? runLzSymbols<false>(io)
                                                                         : runLzSymbols<true>(io);
        else if (audioRun.begin(s))
            newTables = runAudioBytes(io);
        else
            newTables = stepAudioByte(io);
        if (newTables) {
            store();
            readCodeTables();
            load();
            audio = s.audioMode != 0;
        }
    } while (io.remaining >= 0);
    store();
}
