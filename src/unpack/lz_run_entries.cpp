#include "unpack/lz_run_entries.h"

#include <cstring>

#include "unpack/always_inline.h"
#include "unpack/decode_table_build.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unpack {
namespace {

// `count` (a power of two) entries of one value from `to` on: four stores
// to a turn from 16 on, where the loop's own count and test would otherwise
// cost as much as the stores.
KELMIRA_ALWAYS_INLINE void fillEntries(LzRunEntry* to, std::uint32_t count, LzRunEntry entry)
{
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(entry));
        if (count == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), four);
            return;
        }
        if (count == 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), four);
            return;
        }
        for (std::uint32_t i = 0; i < count; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), four);
        }
        return;
    }
#endif
    for (std::uint32_t i = 0; i < count; ++i)
        to[i] = entry;
}

// `count` entries of 0 from `to` on, any count: the run of values past a
// quick table's codes is a few hundred entries at most, which 16-byte stores
// clear faster than the library's memset starts up.
void clearEntries(LzRunEntry* to, std::uint32_t count)
{
#if defined(__SSE2__)
    std::uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), _mm_setzero_si128());
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_setzero_si128());
    for (; i < count; ++i)
        to[i] = 0;
#else
    std::memset(to, 0, count * sizeof to[0]);
#endif
}

// A code of L bits fills an aligned block of 2^(bits - L) quick entries
// (buildDecodeTable's quick table, `bits` wide) with one value, and the
// blocks follow each other from entry 0 on; a 0 entry, the first bits of a
// longer code or of no code, stands alone. So one entry is made per code and
// stored over its block, widened to kLzRunBits: each quick entry stands
// for 2^(kLzRunBits - bits) of the run entries.
template <LzRunEntry (*kMake)(std::uint32_t)>
void makeTable(const DecodeTable& from, LzRunTable& to)
{
    const std::uint32_t bits = from.quickBits != 0 ? from.quickBits : 1;
    const std::uint32_t widen = kLzRunBits - bits;
    const std::uint32_t entries = 1u << bits;
    std::uint32_t p = 0;
    while (p < entries) {
        const std::uint32_t packed = from.quick[p];
        const std::uint32_t span = packed == 0 ? 1 : 1u << (bits - (packed & 15));
        fillEntries(to.entries + (p << widen), span << widen, packed == 0 ? 0 : kMake(packed));
        p += span;
    }
}

// The same entries made while the decode table is built, from each code's
// quick block as it is stored (decode_table_build.h), without reading the
// quick table back.
template <LzRunEntry (*kMake)(std::uint32_t)>
struct RunSink {
    LzRunTable& to;
    std::uint32_t widen = 0;

    KELMIRA_ALWAYS_INLINE void start(std::uint32_t bits) { widen = kLzRunBits - bits; }
    KELMIRA_ALWAYS_INLINE void one(std::uint32_t p, std::uint16_t entry)
    {
        if (widen == 0)
            to.entries[p] = kMake(entry);
        else
            fillEntries(to.entries + (p << widen), 1u << widen, kMake(entry));
    }
    KELMIRA_ALWAYS_INLINE void block(std::uint32_t p, std::uint32_t count, std::uint16_t entry)
    {
        fillEntries(to.entries + (p << widen), count << widen, kMake(entry));
    }
    KELMIRA_ALWAYS_INLINE void none(std::uint32_t p, std::uint32_t count)
    {
        clearEntries(to.entries + (p << widen), count << widen);
    }
};

// Which record, and which build of it, each table was made from: a record
// is rebuilt only through buildDecodeTable or buildLzDecodeTables, each of
// which gives it a new build number, so the same address with the same
// number holds the same entries.
struct MadeFrom {
    const DecodeTable* table = nullptr;
    std::uint32_t build = 0;

    bool matches(const DecodeTable& record) const
    {
        return &record == table && record.build == build;
    }
    void note(const DecodeTable& record)
    {
        table = &record;
        build = record.build;
    }
};

LzRunTables tables;
MadeFrom mainMadeFrom;
MadeFrom distanceMadeFrom;

}  // namespace

const LzRunTables& currentLzRunTables(const DecodeTable& mainTable,
                                      const DecodeTable& distanceTable)
{
    if (!mainMadeFrom.matches(mainTable)) {
        makeTable<mainRunEntry>(mainTable, tables.main);
        mainMadeFrom.note(mainTable);
    }
    if (!distanceMadeFrom.matches(distanceTable)) {
        makeTable<distanceRunEntry>(distanceTable, tables.distance);
        distanceMadeFrom.note(distanceTable);
    }
    return tables;
}

void buildLzDecodeTables(const std::uint8_t* lengths, DecodeTable& mainTable,
                         DecodeTable& distanceTable)
{
    RunSink<mainRunEntry> mainSink{tables.main};
    table_build::buildWith(lengths, mainTable, rar20::kMainSymbols, true, mainSink);
    mainMadeFrom.note(mainTable);
    RunSink<distanceRunEntry> distanceSink{tables.distance};
    table_build::buildWith(lengths + rar20::kMainSymbols, distanceTable, rar20::kDistanceSymbols,
                           true, distanceSink);
    distanceMadeFrom.note(distanceTable);
}

}  // namespace unpack
