#pragma once
// The LZ runs' lookups: for each value of the main or distance table's
// quick bits, everything a symbol needs that does not depend on the bits
// after its code, so that a long match's length and its distance each take
// one lookup and one skip of the register, the extra bits included, and the
// extra bits' value comes from the register as it was before the skip,
// beside the chain of skips instead of on it.

#include <cstdint>

#include "format/lz_alphabet.h"
#include "unpack/unpack_state.h"

namespace unpack {

// Bits 0 to 4: the bits the symbol takes, its code and (for a long match's
// length slot or a distance slot) the extra bits after it; bit 5 is 0, so
// that the low six bits, all that a 64-bit shift reads of its count, are
// that number and the register skips the symbol by a shift by the entry
// itself, without a mask on the chain from one lookup to the next; bits 6
// to 10: how many of those are extra bits. A main entry has its kind in
// bit 11 (long match) and bit 31 (literal: the sign, one test), neither for
// the other symbols, and its value from bit 12 on: the literal byte, the
// length of a long match before its extra bits and its distance's bonus
// (slot base + 3), or the symbol for the other kinds (their extra bits, if
// any, are not counted). A distance entry has no kind and its value, the
// distance before its extra bits (slot base + 1), in bits 11 to 31. An
// entry of 0 stands for a code longer than the quick bits.
using LzRunEntry = std::uint32_t;
constexpr std::uint32_t kLzRunExtraShift = 6;
constexpr LzRunEntry kLzRunLongMatch = 1u << 11;
constexpr LzRunEntry kLzRunLiteral = 1u << 31;
constexpr std::uint32_t kLzRunValueShift = 12;
constexpr std::uint32_t kLzRunDistanceShift = 11;

inline std::uint32_t lzRunBits(LzRunEntry e) { return e & 31; }
inline std::uint32_t lzRunExtraBits(LzRunEntry e) { return e >> kLzRunExtraShift & 31; }
inline bool lzRunIsLiteral(LzRunEntry e) { return static_cast<std::int32_t>(e) < 0; }
// A main entry's value; the runs, which know the kind, read a literal's
// byte by lzRunByte and the others' value by lzRunMatchValue (their literal
// bit is 0), each one shift.
inline std::uint32_t lzRunValue(LzRunEntry e) { return (e & ~kLzRunLiteral) >> kLzRunValueShift; }
inline std::uint8_t lzRunByte(LzRunEntry e)
{
    return static_cast<std::uint8_t>(e >> kLzRunValueShift);
}
inline std::uint32_t lzRunMatchValue(LzRunEntry e) { return e >> kLzRunValueShift; }
inline std::uint32_t lzRunDistance(LzRunEntry e) { return e >> kLzRunDistanceShift; }

// The entries without the code's own length, by symbol: the code length
// is added to bits 0 to 4 when a table is made.
struct MainEntries {
    LzRunEntry bySymbol[rar20::kMainSymbols];
    constexpr MainEntries() : bySymbol()
    {
        for (std::uint32_t symbol = 0; symbol < rar20::kMainSymbols; ++symbol) {
            if (symbol < rar20::kLiteralSymbols) {
                bySymbol[symbol] = kLzRunLiteral | symbol << kLzRunValueShift;
            } else if (symbol >= rar20::kFirstLongSymbol) {
                const std::uint32_t slot = symbol - rar20::kFirstLongSymbol;
                const std::uint32_t extra = rar20::kLengthExtraBits[slot];
                bySymbol[symbol] = kLzRunLongMatch |
                                   (rar20::kLengthBase[slot] + 3u) << kLzRunValueShift |
                                   extra << kLzRunExtraShift | extra;
            } else {
                bySymbol[symbol] = symbol << kLzRunValueShift;
            }
        }
    }
};
inline constexpr MainEntries kMainEntries;

struct DistanceEntries {
    LzRunEntry bySlot[rar20::kDistanceSymbols];
    constexpr DistanceEntries() : bySlot()
    {
        for (std::uint32_t slot = 0; slot < rar20::kDistanceSymbols; ++slot) {
            const std::uint32_t extra = rar20::kDistanceExtraBits[slot];
            bySlot[slot] = (rar20::kDistanceBase[slot] + 1u) << kLzRunDistanceShift |
                           extra << kLzRunExtraShift | extra;
        }
    }
};
inline constexpr DistanceEntries kDistanceEntries;

static_assert(rar20::kDistanceBase[rar20::kDistanceSymbols - 1] + 1 <
                  (1u << (32 - kLzRunDistanceShift)),
              "a distance's base fits a distance entry's value bits");
static_assert(rar20::kMainSymbols < (1u << (31 - kLzRunValueShift)),
              "a main symbol's value fits a main entry's value bits");
static_assert(15 + 16 < 32, "a code and its extra bits fit the entry's 5 bit-count bits");

// The entry of a main-table symbol or a distance slot for a code of
// `packed & 15` bits (`packed` as the quick tables hold it: symbol << 4 |
// code length). The decode tables hold only symbols of their alphabets.
inline LzRunEntry mainRunEntry(std::uint32_t packed)
{
    return kMainEntries.bySymbol[packed >> 4] + (packed & 15);
}
inline LzRunEntry distanceRunEntry(std::uint32_t packed)
{
    return kDistanceEntries.bySlot[packed >> 4] + (packed & 15);
}

// One table's entries, indexed by the first kLzRunBits bits whatever the
// width of the quick table they were made from: the runs then look them up
// by a shift known when the loop is compiled, not one held in a register
// or on the stack. A quick table narrower than that has no code longer than
// its width (but for values no code covers, whose entries are 0), so its
// entries stand repeated; a record cleared to zeros gives only entries of 0.
constexpr std::uint32_t kLzRunBits = kQuickBits;
struct LzRunTable {
    LzRunEntry entries[1u << kLzRunBits];
};

// The runs' tables for the main and distance tables as they are now: made
// again only where a record is not the one, at the same address and of the
// same build (DecodeTable::build), that they were last made from.
struct LzRunTables {
    LzRunTable main;
    LzRunTable distance;
};
const LzRunTables& currentLzRunTables(const DecodeTable& mainTable,
                                      const DecodeTable& distanceTable);

// Builds the main and distance decode tables (fitted) from a table set's
// lengths, main then distance, and the runs' tables with them in the same
// pass: what buildDecodeTable and currentLzRunTables would give, without
// reading the quick tables back.
void buildLzDecodeTables(const std::uint8_t* lengths, DecodeTable& mainTable,
                         DecodeTable& distanceTable);

}  // namespace unpack
