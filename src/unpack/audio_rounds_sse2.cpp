#include <cstring>

#include "format/lz_alphabet.h"
#include "unpack/audio_rounds.h"
#include "unpack/decode_table.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KELMIRA_AUDIO_ROUNDS_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

namespace unpack {

#if defined(KELMIRA_AUDIO_ROUNDS_SSE2)
namespace {

// The 32-bit build's target has no SSE2: the functions that use it carry
// the target themselves and run only where cpuid reports it.
#define KELMIRA_SSE2 __attribute__((target("sse2")))
#define KELMIRA_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline

using Channel = AudioRun::Channel;

// How the rounds add up the error sums. Without AVX2 an absolute value of
// a difference takes a copy, a subtract, a negation and a maximum, and each
// round takes eleven in six vectors; a maximum alone takes a copy, and the
// few linear terms are summed once for all of them. With AVX2 one
// instruction gives the absolute value, and the extra vector of linear
// terms costs more than the maxima save.
enum class Sums { absolute, maxima };

KELMIRA_SSE2_INLINE __m128i load(const void* p)
{
    return _mm_load_si128(static_cast<const __m128i*>(p));
}

KELMIRA_SSE2_INLINE void store(void* p, __m128i v) { _mm_store_si128(static_cast<__m128i*>(p), v); }

// |v| for the terms (within -2048..2048), written as GCC's vector
// operation rather than as an intrinsic: the compiler then picks the form
// of the target that the code is inlined into (one instruction in the AVX2
// form, the larger of v and -v in the SSE2 one).
KELMIRA_SSE2_INLINE __m128i absolute16(__m128i v)
{
    const __v8hi x = reinterpret_cast<__v8hi>(v);
    return reinterpret_cast<__m128i>(x < 0 ? -x : x);
}

// One code of channel `c`; false for the new-tables code.
KELMIRA_SSE2_INLINE bool decodeOne(BitWindow& in, const Channel& c, std::uint32_t& symbol)
{
    const std::uint32_t entry = channelCode(c, in);
    in.skip(entry & 15);
    symbol = entry >> 4;
    return symbol != rar20::kAudioNewTables;
}

// The codes of the channel whose pair table is `pairs` and of the one after
// it: the residuals as first | second << 8 in the low 16 bits of `two`,
// whose upper bits are left undefined (the caller masks or shifts them
// out). The register holds at least kPairBits bits before and after: the
// round tops it up for its pairs, a pair found in the table takes no more
// than that, and the codes taken one at a time top it up again.
static_assert(BitWindow::kRefilled >= 2 * kPairBits, "a refill holds a round's two pairs");
KELMIRA_SSE2_INLINE bool decodeTwo(BitWindow& in, const std::uint32_t* pairs, const Channel& c,
                                   std::uint32_t& two)
{
    const std::uint32_t pair = pairs[in.peek16() >> (16 - kPairBits)];
    if (pair != 0) {
        in.skip(pairLength(pair));
        two = pair;
        return true;
    }
    std::uint32_t first;
    std::uint32_t second;
    in.refillBelow(15);
    if (!decodeOne(in, c, first))
        return false;
    in.refillBelow(15);
    if (!decodeOne(in, *c.next, second))
        return false;
    in.refillBelow(kPairBits);
    two = first | second << 8;
    return true;
}

// The state of the lanes between rounds: the delta terms of each lane's
// last step in pairs, the two words of a 32-bit lane, (D1, D2) and (D3, D4);
// its last delta and last byte. Lane j is the j-th channel of a round from
// the run's first one on.
//
// The prediction is rearranged so that the serial chain carries only what
// it must. The next step's D1 is the last delta L and its D2 is L - D1, so
// its prediction is
//     (K1 + K2) L  +  (-K2 D1 + K3 D2 + K4 D3)  +  8 x last byte  +  K5 CD
// and all but the last term are made for all lanes at once: multiply-adds
// of (-K2, K3) on (D1, D2) and of (K4, K1 + K2) on (D3, L). The new delta is
// the predicted byte less the residual less the last byte: the last byte
// cancels the 8 x last byte of the prediction, and 8 x the residual goes in
// with the lanes' part. What is left per byte is the channel-delta term, a
// shift and a sign extension; the byte itself (last byte + new delta) is
// made in the lanes too.
struct Lanes {
    alignas(16) std::int16_t firstPair[8];   // D1, D2
    alignas(16) std::int16_t secondPair[8];  // D3, D4
    alignas(16) std::int16_t lastDelta[8];
    alignas(16) std::int16_t lastByte[8];
    alignas(16) std::int16_t firstWeights[8];   // -K2, K3
    alignas(16) std::int16_t secondWeights[8];  // K4, K1 + K2
    // The error sums since they were last added to the channel's record,
    // as 16-bit lanes, in one of two forms (Sums). With d the residual
    // times 8, the absolute form holds:
    //   [0]: |d| in words 0-3;
    //   [1]: |d - D1|, |d - D2| in the pairs of lane j (words 2j, 2j + 1);
    //   [2]: |d + D1|, |d + D2|;  [3], [4]: the same with D3, D4;
    //   [5]: |d - CD| in words 0-3, |d + CD| in words 4-7.
    // The maxima form holds, in the same words, the maxima that the
    // absolute values follow from, |u - v| being 2 max(u, v) - u - v:
    //   [0]: |d| in words 0-3, d in words 4-7;
    //   [1]: max(d, D1), max(d, D2);  [2]: max(-d, D1), max(-d, D2);
    //   [3], [4]: the same with D3, D4;
    //   [5]: max(d, CD) in words 0-3, max(-d, CD) in words 4-7;
    //   [6]: D1 in words 0-3, CD in words 4-7.
    // The linear parts are summed once per round for all sums, or follow
    // from the lane's first and last state (the sums of D2 to D4
    // telescope).
    // Every sum of absolute values stays below 2^16 (32 steps of terms
    // below 1280), so that the wrapping 16-bit sums give it exactly.
    alignas(16) std::uint16_t errors[7][8];
    // The lane's state when its sums were cleared, in the pairs: 0 and D1
    // in startOne, D1 - D2 and D1 - D2 - D3 in startTwo (the sums of D2,
    // D3 and D4 are these at the end less these at the start).
    alignas(16) std::int16_t startOne[8];
    alignas(16) std::int16_t startTwo[8];
    std::int32_t fifthWeight[4];  // K5
    std::uint32_t untilAdaptation[4];
    Channel* channel[4];
#if defined(__x86_64__)
    // The lanes' quick tables as the 64-bit rounds without pair tables read
    // them (RoundCodes), lane j's at j << kQuickBits; unset where the rounds
    // read the channels' own.
    const std::uint16_t* roundCodes;
#endif
};

// What a run of rounds leaves in the lanes for the next: the delta pairs,
// the last deltas, the last bytes (back in 16-bit lanes) and the first six
// error sums.
KELMIRA_SSE2_INLINE void storeRoundsState(Lanes& lanes, __m128i firstPair, __m128i secondPair,
                                          __m128i lastDelta, __m128i lastBytes, __m128i e0,
                                          __m128i e1, __m128i e2, __m128i e3, __m128i e4,
                                          __m128i e5)
{
    store(lanes.firstPair, firstPair);
    store(lanes.secondPair, secondPair);
    store(lanes.lastDelta, lastDelta);
    store(lanes.lastByte, _mm_unpacklo_epi8(lastBytes, _mm_setzero_si128()));
    store(lanes.errors[0], e0);
    store(lanes.errors[1], e1);
    store(lanes.errors[2], e2);
    store(lanes.errors[3], e3);
    store(lanes.errors[4], e4);
    store(lanes.errors[5], e5);
}

void setWeights(Lanes& lanes, std::int32_t j)
{
    const std::int32_t* k = lanes.channel[j]->weights;
    lanes.firstWeights[2 * j] = static_cast<std::int16_t>(-k[1]);
    lanes.firstWeights[2 * j + 1] = static_cast<std::int16_t>(k[2]);
    lanes.secondWeights[2 * j] = static_cast<std::int16_t>(k[3]);
    lanes.secondWeights[2 * j + 1] = static_cast<std::int16_t>(k[0] + k[1]);
    lanes.fifthWeight[j] = k[4];
}

// Lane j's state as the telescoped sums need it (see Lanes::startOne).
void markStart(Lanes& lanes, std::int32_t j)
{
    const std::int32_t a = 2 * j;
    const std::int32_t b = 2 * j + 1;
    const std::int32_t d1 = lanes.firstPair[a];
    const std::int32_t d2 = lanes.firstPair[b];
    const std::int32_t d3 = lanes.secondPair[a];
    lanes.startOne[a] = 0;
    lanes.startOne[b] = static_cast<std::int16_t>(d1);
    lanes.startTwo[a] = static_cast<std::int16_t>(d1 - d2);
    lanes.startTwo[b] = static_cast<std::int16_t>(d1 - d2 - d3);
}

// The absolute form keeps no start (see Lanes::startOne).
template <Sums S>
void clearErrors(Lanes& lanes, std::int32_t j)
{
    std::uint16_t(&e)[7][8] = lanes.errors;
    const std::int32_t a = 2 * j;
    const std::int32_t b = 2 * j + 1;
    e[0][j] = e[0][4 + j] = e[1][a] = e[2][a] = e[1][b] = e[2][b] = 0;
    e[3][a] = e[4][a] = e[3][b] = e[4][b] = e[5][j] = e[5][4 + j] = 0;
    e[6][j] = e[6][4 + j] = 0;
    if (S == Sums::maxima)
        markStart(lanes, j);
}

// 2m + linear, as the sum of absolute values it stands for.
inline std::uint32_t absoluteSum(std::uint32_t m, std::int32_t linear)
{
    return (2 * m + static_cast<std::uint32_t>(linear)) & 0xFFFF;
}

// Adds lane j's error sums to its channel's and clears them.
template <Sums S>
void addErrors(Lanes& lanes, std::int32_t j)
{
    const std::uint16_t(&e)[7][8] = lanes.errors;
    std::uint32_t* sums = lanes.channel[j]->sums;
    const std::int32_t a = 2 * j;
    const std::int32_t b = 2 * j + 1;
    if (S == Sums::absolute) {
        sums[0] += e[0][j];
        sums[1] += e[1][a];
        sums[2] += e[2][a];
        sums[3] += e[1][b];
        sums[4] += e[2][b];
        sums[5] += e[3][a];
        sums[6] += e[4][a];
        sums[7] += e[3][b];
        sums[8] += e[4][b];
        sums[9] += e[5][j];
        sums[10] += e[5][4 + j];
        clearErrors<S>(lanes, j);
        return;
    }
    const std::int32_t d = e[0][4 + j];
    const std::int32_t d1 = lanes.firstPair[a];
    const std::int32_t d2 = lanes.firstPair[b];
    const std::int32_t d3 = lanes.secondPair[a];
    const std::int32_t sumD1 = e[6][j];
    const std::int32_t sumD2 = d1 - lanes.startOne[b];
    const std::int32_t sumD3 = d1 - d2 - lanes.startTwo[a];
    const std::int32_t sumD4 = d1 - d2 - d3 - lanes.startTwo[b];
    const std::int32_t sumCd = e[6][4 + j];
    sums[0] += e[0][j];
    sums[1] += absoluteSum(e[1][a], -d - sumD1);
    sums[2] += absoluteSum(e[2][a], d - sumD1);
    sums[3] += absoluteSum(e[1][b], -d - sumD2);
    sums[4] += absoluteSum(e[2][b], d - sumD2);
    sums[5] += absoluteSum(e[3][a], -d - sumD3);
    sums[6] += absoluteSum(e[4][a], d - sumD3);
    sums[7] += absoluteSum(e[3][b], -d - sumD4);
    sums[8] += absoluteSum(e[4][b], d - sumD4);
    sums[9] += absoluteSum(e[5][j], -d - sumCd);
    sums[10] += absoluteSum(e[5][4 + j], d - sumCd);
    clearErrors<S>(lanes, j);
}

// Lanes::errors [1] to [5] as sums of absolute values, in the words of the
// absolute form.
KELMIRA_SSE2_INLINE void absoluteErrors(const Lanes& lanes, __m128i (&e)[6])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i e0 = load(lanes.errors[0]);
    e[0] = e0;
    const __m128i e6 = load(lanes.errors[6]);
    const __m128i firstPair = load(lanes.firstPair);
    const __m128i secondPair = load(lanes.secondPair);
    const __m128i d12 =
        _mm_add_epi16(_mm_unpacklo_epi16(e6, zero),
                      _mm_sub_epi16(_mm_slli_epi32(firstPair, 16), load(lanes.startOne)));
    const __m128i q2 = _mm_and_si128(_mm_sub_epi16(firstPair, _mm_srli_epi32(firstPair, 16)), low);
    const __m128i q3 = _mm_sub_epi16(q2, _mm_and_si128(secondPair, low));
    const __m128i d34 =
        _mm_sub_epi16(_mm_or_si128(q2, _mm_slli_epi32(q3, 16)), load(lanes.startTwo));
    const __m128i d = _mm_unpackhi_epi16(e0, e0);
    const __m128i dd = _mm_unpackhi_epi64(e0, e0);
    const __m128i twice1 = _mm_slli_epi16(load(lanes.errors[1]), 1);
    const __m128i twice2 = _mm_slli_epi16(load(lanes.errors[2]), 1);
    const __m128i twice3 = _mm_slli_epi16(load(lanes.errors[3]), 1);
    const __m128i twice4 = _mm_slli_epi16(load(lanes.errors[4]), 1);
    const __m128i twice5 = _mm_slli_epi16(load(lanes.errors[5]), 1);
    e[1] = _mm_sub_epi16(_mm_sub_epi16(twice1, d), d12);
    e[2] = _mm_sub_epi16(_mm_add_epi16(twice2, d), d12);
    e[3] = _mm_sub_epi16(_mm_sub_epi16(twice3, d), d34);
    e[4] = _mm_sub_epi16(_mm_add_epi16(twice4, d), d34);
    e[5] = _mm_sub_epi16(_mm_add_epi16(twice5, _mm_unpacklo_epi64(_mm_sub_epi16(zero, dd), dd)),
                         _mm_unpackhi_epi64(e6, e6));
}

// The adaptations of the lanes in `due` (bit j for lane j, `all` the
// round's lanes) at once, each
// lane's channel's sums 0 (it has adapted since the rounds began): its sums
// are then the lane's own, below 2^16. The smallest of a lane's eleven, at
// the lowest index on a tie, is the smallest of the keys sum x 16 + index,
// taken for all lanes together; the weights change as adaptWeights changes
// them, and the lanes' sums start again from 0 as the channels' would.
template <Sums S>
KELMIRA_SSE2 void adaptTogether(Lanes& lanes, std::uint32_t due, std::uint32_t all)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi32(0xFFFF);
    __m128i e[6];
    if (S == Sums::absolute) {
        for (int k = 0; k < 6; ++k)
            e[k] = load(lanes.errors[k]);
    } else {
        absoluteErrors(lanes, e);
    }
    const __m128i e0 = e[0];
    const __m128i e1 = e[1];
    const __m128i e2 = e[2];
    const __m128i e3 = e[3];
    const __m128i e4 = e[4];
    const __m128i e5 = e[5];
    // Sum k of every lane, one 32-bit lane each.
    const __m128i sums[11] = {
        _mm_unpacklo_epi16(e0, zero), _mm_and_si128(e1, low),       _mm_and_si128(e2, low),
        _mm_srli_epi32(e1, 16),       _mm_srli_epi32(e2, 16),       _mm_and_si128(e3, low),
        _mm_and_si128(e4, low),       _mm_srli_epi32(e3, 16),       _mm_srli_epi32(e4, 16),
        _mm_unpacklo_epi16(e5, zero), _mm_unpackhi_epi16(e5, zero),
    };
    __m128i best = _mm_slli_epi32(sums[0], 4);
#pragma GCC unroll 10
    for (int k = 1; k < 11; ++k) {
        const __m128i key = _mm_or_si128(_mm_slli_epi32(sums[k], 4), _mm_set1_epi32(k));
        const __m128i smaller = _mm_cmplt_epi32(key, best);  // keys below 2^20: signed is unsigned
        best = _mm_or_si128(_mm_and_si128(smaller, key), _mm_andnot_si128(smaller, best));
    }
    alignas(16) std::uint32_t chosen[4];
    store(chosen, best);
#pragma GCC unroll 4
    for (std::int32_t j = 0; j < 4; ++j) {
        if ((due >> j & 1) == 0)
            continue;
        rar20::changeWeight(chosen[j] & 15, lanes.channel[j]->weights);
        setWeights(lanes, j);
        if (due != all)
            clearErrors<S>(lanes, j);
    }
    // All lanes at once (the common case: their byte counts alike).
    if (due == all) {
        std::memset(lanes.errors, 0, sizeof lanes.errors);
        if (S == Sums::maxima)
            for (std::int32_t j = 0; j < 4; ++j)
                markStart(lanes, j);
    }
}

template <Sums S>
void takeChannels(AudioRun& run, const AudioRoundsRun& io, std::int32_t channels, Lanes& lanes)
{
    std::memset(&lanes, 0, sizeof lanes);
    for (std::int32_t j = 0; j < channels; ++j) {
        Channel& c = run.channel((io.first + j) % channels);
        AudioRun::settle(c);
        lanes.channel[j] = &c;
        lanes.firstPair[2 * j] = static_cast<std::int16_t>(c.d1);
        lanes.firstPair[2 * j + 1] = c.columns[Channel::kSecondDeltas + 1];
        lanes.secondPair[2 * j] = c.columns[Channel::kSecondDeltas];
        lanes.secondPair[2 * j + 1] = static_cast<std::int16_t>(c.lastD4);
        lanes.lastDelta[j] = static_cast<std::int16_t>(c.lastDelta);
        lanes.lastByte[j] = static_cast<std::int16_t>(c.lastByte);
        lanes.untilAdaptation[j] = kAdaptEvery - c.byteCount % kAdaptEvery;
        setWeights(lanes, j);
        if (S == Sums::maxima)
            markStart(lanes, j);
    }
}

template <Sums S>
void giveChannels(Lanes& lanes, std::int32_t channels, std::uint32_t rounds)
{
    // Without a round, the records stay as they came (a last byte or D4
    // set by hand may not fit a lane).
    if (rounds == 0)
        return;
    for (std::int32_t j = 0; j < channels; ++j) {
        Channel& c = *lanes.channel[j];
        addErrors<S>(lanes, j);
        c.d1 = lanes.firstPair[2 * j];
        c.columns[Channel::kSecondDeltas + 1] = lanes.firstPair[2 * j + 1];
        c.columns[Channel::kSecondDeltas] = lanes.secondPair[2 * j];
        c.lastD4 = lanes.secondPair[2 * j + 1];
        c.lastDelta = lanes.lastDelta[j];
        c.lastByte = lanes.lastByte[j];
        c.byteCount += rounds;
    }
}

// One byte of the chain: the new delta from what came before the round
// (`ahead`) and the channel delta `cd`, which it becomes.
inline void chainStep(std::int32_t ahead, std::int32_t fifth, std::int32_t& cd)
{
    const std::int32_t sum = ahead + fifth * cd;
    cd = asSignedByte(static_cast<std::uint32_t>(sum >> 3));
}

// Whether a run's channels have pair tables (the fast loop gives them to
// all of its channels or to none).
enum class PairUse { none, tables };

// The round's codes one at a time, for channels without pair tables (an
// entry too short to earn them): no lookup that cannot find a pair. The
// round's refill holds kRefilled bits, so the codes that fit in them whole
// go without a test; `symbols` takes residual j in byte j.
template <int N>
KELMIRA_SSE2_INLINE bool decodeRound(BitWindow& in, const Channel& lane0, std::uint32_t& symbols)
{
    const Channel* c = &lane0;
    std::uint32_t all = 0;
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        // (The test written out: GCC leaves refillBelow out of line here.)
        if (BitWindow::kRefilled < 15u * static_cast<std::uint32_t>(j + 1) && in.bitCount() < 15)
            in.refill();
        std::uint32_t symbol;
        if (!decodeOne(in, *c, symbol))
            return false;
        all |= symbol << (8 * j);
        c = c->next;
    }
    symbols = all;
    return true;
}

// The round's codes by pairs where the tables have them (lanes 0 and 1,
// 2 and 3; lane 2 of three alone); `symbols` as decodeRound gives them.
template <int N>
KELMIRA_SSE2_INLINE bool decodePaired(BitWindow& in, const std::uint32_t* pairs0,
                                      const std::uint32_t* pairs2, const Channel& lane0,
                                      const Channel& lane2, std::uint32_t& symbols)
{
    std::uint32_t two;
    if (!decodeTwo(in, pairs0, lane0, two))
        return false;
    symbols = two & 0xFFFF;
    if (N == 3) {
        in.refillBelow(15);
        std::uint32_t third;
        if (!decodeOne(in, lane2, third))
            return false;
        symbols |= third << 16;
    } else if (N == 4) {
        if (!decodeTwo(in, pairs2, lane2, two))
            return false;
        symbols |= two << 16;
    }
    return true;
}

// Up to `limit` rounds of N channels, none of which reaches a channel's
// adaptation before its last byte. Returns the rounds made; fewer than
// `limit` when the next round could stop within itself.
template <int N, Sums S, PairUse P>
KELMIRA_SSE2_INLINE std::uint32_t runRounds(Lanes& lanes, AudioRoundsRun& io, std::uint32_t limit)
{
    // A copy of the bits in registers: through the pointer, every skip
    // would be a store.
    BitWindow in = *io.in;
    const Channel& lane0 = *lanes.channel[0];
    const Channel& lane2 = *lanes.channel[N > 2 ? 2 : 0];
    const std::uint32_t* const pairs0 = lane0.pairs;
    const std::uint32_t* const pairs2 = lane2.pairs;
    const __m128i firstWeights = load(lanes.firstWeights);
    const __m128i secondWeights = load(lanes.secondWeights);
    const __m128i lowWords = _mm_set1_epi32(0xFFFF);
    __m128i firstPair = load(lanes.firstPair);
    __m128i secondPair = load(lanes.secondPair);
    __m128i lastDelta = load(lanes.lastDelta);
    // The last bytes as bytes, lane j in byte j.
    // (Only the low byte counts: the bytes are made modulo 256.)
    __m128i lastBytes = _mm_packus_epi16(_mm_and_si128(load(lanes.lastByte), _mm_set1_epi16(0xFF)),
                                         _mm_setzero_si128());
    __m128i e0 = load(lanes.errors[0]);
    __m128i e1 = load(lanes.errors[1]);
    __m128i e2 = load(lanes.errors[2]);
    __m128i e3 = load(lanes.errors[3]);
    __m128i e4 = load(lanes.errors[4]);
    __m128i e5 = load(lanes.errors[5]);
    // Only the maxima form has a seventh sum: in the absolute form the
    // vector would hold a register through the loop for nothing.
    __m128i e6 = S == Sums::maxima ? load(lanes.errors[6]) : _mm_setzero_si128();
    // 0 in words 0-3 and the smallest word in 4-7: less d (0 in words
    // 4-7), -d beside the smallest word, which no maximum with d takes.
    const __m128i lowZeros = _mm_set_epi16(-32768, -32768, -32768, -32768, 0, 0, 0, 0);
    // The chain's values one variable each: in arrays, the compiler packs
    // them two to a 64-bit register and spends shifts taking them apart.
    const std::int32_t fifth0 = lanes.fifthWeight[0];
    const std::int32_t fifth1 = lanes.fifthWeight[1];
    const std::int32_t fifth2 = lanes.fifthWeight[2];
    const std::int32_t fifth3 = lanes.fifthWeight[3];
    std::int32_t cd = io.channelDelta;
    std::uint8_t* out = io.out;
    alignas(16) std::int32_t ahead[4];

    // Every code has at most 15 bits, so a round's codes end before lastAt
    // while it lies 15 x N bits or more ahead: the rounds go in batches that
    // cannot reach it, with one test of the bits left before each batch.
    constexpr std::uint32_t kRoundBits = 15 * N;
    const std::int32_t lastAt = io.lastAt;
    std::uint32_t rounds = 0;
    bool stopped = false;
    while (!stopped && rounds < limit) {
        const std::int32_t slack = lastAt - static_cast<std::int32_t>(in.position());
        if (slack < static_cast<std::int32_t>(kRoundBits))
            break;
        const std::uint32_t batch = static_cast<std::uint32_t>(slack) / kRoundBits;
        const std::uint32_t batchEnd = limit - rounds < batch ? limit : rounds + batch;
        for (; rounds < batchEnd; ++rounds) {
            const std::uint32_t at = in.position();
            // Bits for the round's pairs, topped up every round: how many
            // the register still holds depends on the codes, so a test
            // before the refill is a branch the processor cannot foresee
            // (on the audio it missed about one refill in five), and a
            // refill costs less than such a miss.
            in.refill();
            std::uint32_t symbols;
            if (!(P != PairUse::none ? decodePaired<N>(in, pairs0, pairs2, lane0, lane2, symbols)
                                     : decodeRound<N>(in, lane0, symbols))) {
                in.moveTo(at);
                stopped = true;
                break;
            }

            // r = the residual as a signed byte, times 8, in words and in 32-bit lanes.
            const __m128i packed = _mm_cvtsi32_si128(static_cast<int>(symbols));
            const __m128i r =
                _mm_slli_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(packed, packed), 8), 3);
            const __m128i rr = _mm_unpacklo_epi16(r, r);
            // D3 and the last delta side by side, for K4 and K1 + K2.
            const __m128i third = _mm_or_si128(_mm_and_si128(secondPair, lowWords),
                                               _mm_unpacklo_epi16(_mm_setzero_si128(), lastDelta));
            store(ahead, _mm_sub_epi32(_mm_add_epi32(_mm_madd_epi16(firstPair, firstWeights),
                                                     _mm_madd_epi16(third, secondWeights)),
                                       _mm_srai_epi32(rr, 16)));

            // The serial chain; each delta goes into its word as it comes out
            // (one insert, where packing them into a scalar first took three
            // instructions a byte). The first one's move leaves its sign in
            // word 1, which the second one's insert replaces; the words past
            // the round's channels stay 0.
            const std::int32_t cdBefore = cd;
            chainStep(ahead[0], fifth0, cd);
            __m128i newDeltas = _mm_cvtsi32_si128(cd);
            chainStep(ahead[1], fifth1, cd);
            newDeltas = _mm_insert_epi16(newDeltas, cd, 1);
            if (N > 2) {
                chainStep(ahead[2], fifth2, cd);
                newDeltas = _mm_insert_epi16(newDeltas, cd, 2);
            }
            if (N > 3) {
                chainStep(ahead[3], fifth3, cd);
                newDeltas = _mm_insert_epi16(newDeltas, cd, 3);
            }
            const __m128i deltaBytes = _mm_packs_epi16(newDeltas, _mm_setzero_si128());

            // This round's delta terms: D1 = the last delta, D2 = the last delta
            // - the last D1, D3 = the last D2, D4 = the last D3.
            const __m128i pair1 = _mm_sub_epi16(_mm_unpacklo_epi16(lastDelta, lastDelta),
                                                _mm_slli_epi32(firstPair, 16));
            const __m128i pair2 =
                _mm_or_si128(_mm_srli_epi32(firstPair, 16), _mm_slli_epi32(secondPair, 16));
            const __m128i newBytes = _mm_add_epi8(lastBytes, deltaBytes);
            const int bytes = _mm_cvtsi128_si32(newBytes);
            std::memcpy(out, &bytes, N);
            out += N;

            // Lane j's channel delta is lane j - 1's new delta; lane 0's came before the round.
            const __m128i channelDeltas =
                _mm_insert_epi16(_mm_slli_si128(newDeltas, 2), cdBefore, 0);
            if (S == Sums::absolute) {
                e1 = _mm_add_epi16(e1, absolute16(_mm_sub_epi16(rr, pair1)));
                e2 = _mm_add_epi16(e2, absolute16(_mm_add_epi16(rr, pair1)));
                e3 = _mm_add_epi16(e3, absolute16(_mm_sub_epi16(rr, pair2)));
                e4 = _mm_add_epi16(e4, absolute16(_mm_add_epi16(rr, pair2)));
                e5 = _mm_add_epi16(e5,
                                   absolute16(_mm_unpacklo_epi64(_mm_sub_epi16(r, channelDeltas),
                                                                 _mm_add_epi16(r, channelDeltas))));
                e0 = _mm_add_epi16(e0, absolute16(r));
            } else {
                const __m128i negated = _mm_sub_epi16(lowZeros, r);
                const __m128i nn = _mm_unpacklo_epi16(negated, negated);
                e1 = _mm_add_epi16(e1, _mm_max_epi16(rr, pair1));
                e2 = _mm_add_epi16(e2, _mm_max_epi16(nn, pair1));
                e3 = _mm_add_epi16(e3, _mm_max_epi16(rr, pair2));
                e4 = _mm_add_epi16(e4, _mm_max_epi16(nn, pair2));
                e5 = _mm_add_epi16(e5,
                                   _mm_max_epi16(_mm_unpacklo_epi64(r, negated),
                                                 _mm_unpacklo_epi64(channelDeltas, channelDeltas)));
                e0 = _mm_add_epi16(e0, _mm_max_epi16(_mm_unpacklo_epi64(r, r), negated));
                e6 = _mm_add_epi16(e6, _mm_unpacklo_epi64(lastDelta, channelDeltas));
            }

            firstPair = pair1;
            secondPair = pair2;
            lastDelta = newDeltas;
            lastBytes = newBytes;
        }
    }

    storeRoundsState(lanes, firstPair, secondPair, lastDelta, lastBytes, e0, e1, e2, e3, e4, e5);
    if (S == Sums::maxima)
        store(lanes.errors[6], e6);
    *io.in = in;
    io.channelDelta = cd;
    io.out = out;
    return rounds;
}

// The rounds as each target compiles them: the same code, inlined.
//
// With eight general and eight vector registers (32-bit x86) the SSE2
// rounds spill a quarter of their operands whatever the order; GCC's
// scheduling before register allocation, with an eye on the pressure (off
// by default on x86), orders them so that the round runs about 5 % faster
// under wine, at the same instruction count.
#if defined(__i386__) && defined(__GNUC__) && !defined(__clang__)
#define KELMIRA_SCHEDULED_FOR_PRESSURE __attribute__((optimize("schedule-insns", "sched-pressure")))
#else
#define KELMIRA_SCHEDULED_FOR_PRESSURE
#endif
template <int N, Sums S, PairUse P>
KELMIRA_SSE2 KELMIRA_SCHEDULED_FOR_PRESSURE std::uint32_t
roundsSse2(Lanes& lanes, AudioRoundsRun& io, std::uint32_t limit)
{
    return runRounds<N, S, P>(lanes, io, limit);
}

#if defined(__x86_64__)
// The same instructions in their VEX forms (three operands, so fewer copies
// between registers), shifts by a register's count without the flags.
template <int N, PairUse P>
__attribute__((target("avx2,bmi2"))) std::uint32_t roundsAvx2(Lanes& lanes, AudioRoundsRun& io,
                                                              std::uint32_t limit)
{
    return runRounds<N, Sums::absolute, P>(lanes, io, limit);
}
#endif

#if defined(__x86_64__)
// A quick table's entry (symbol << 4 | length) with the length in six bits:
// a 64-bit shift reads only its count's low six bits, so the shift that
// skips a code takes the entry itself, and no mask waits between the
// lookup and the shift that leads to the next one.
constexpr std::uint32_t roundCode(std::uint32_t entry) { return (entry >> 4) << 6 | (entry & 15); }

// The lanes' quick tables as round codes, made for every run of rounds
// from the channels' tables as they are then, each at the full width
// whatever the table's own: every lane's lookup then takes the same
// constant shift, where a shift by a count held for each lane takes a
// register or a load.
struct RoundCodes {
    static constexpr std::uint32_t kShift = BitWindow::kWordBits - kQuickBits;
    alignas(32) std::uint16_t table[4][1u << kQuickBits];

    __attribute__((target("avx2"))) void make(std::int32_t lane, const DecodeTable& from)
    {
        std::uint16_t* to = table[lane];
        if (from.quickBits == kQuickBits) {
            const __m256i lengths = _mm256_set1_epi16(15);
            for (std::uint32_t i = 0; i < (1u << kQuickBits); i += 16) {
                const __m256i e =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.quick + i));
                const __m256i code =
                    _mm256_or_si256(_mm256_slli_epi16(_mm256_andnot_si256(lengths, e), 2),
                                    _mm256_and_si256(e, lengths));
                _mm256_store_si256(reinterpret_cast<__m256i*>(to + i), code);
            }
            return;
        }
        // A narrower table's entry stands for every index that begins with it.
        const std::uint32_t repeat = 1u << (kQuickBits - from.quickBits);
        for (std::uint32_t k = 0; k < (1u << from.quickBits); ++k) {
            const auto code = static_cast<std::uint16_t>(roundCode(from.quick[k]));
            for (std::uint32_t r = 0; r < repeat; ++r)
                to[k * repeat + r] = code;
        }
    }
};

// Lane j's next code by the round codes at `codes` (lane j's table at
// j << kQuickBits), skipped. A quick lookup needs only kQuickBits bits of
// the register; where a code may begin with fewer than 15 left
// (`mayRefill`), the register is topped up only for a long code.
template <int J, bool mayRefill>
KELMIRA_SSE2_INLINE std::uint32_t takeRoundCode(BitWindow& in, const std::uint16_t* codes,
                                                const Lanes& lanes)
{
    std::uint32_t code = codes[(J << kQuickBits) + in.peekTop(RoundCodes::kShift)];
    if (code == 0) {
        if (mayRefill)
            in.refillBelow(15);
        code = roundCode(decodePackedLong(*lanes.channel[J]->table, in.peek16()));
    }
    in.skipEntry(code);
    return code;
}

// The one bit that only the new-tables code's round code has: the codes of
// a round are or-ed together and tested once.
static_assert(rar20::kAudioNewTables == 256 && rar20::kAudioSymbols == 257,
              "only the new-tables symbol has bit 8");
constexpr std::uint64_t kNewTablesBits =
    std::uint64_t{rar20::kAudioNewTables << 6} * 0x0001000100010001u;
// Every code a round takes, with the register's 56 bits after the round's
// refill: three codes of 15 bits, and the quick lookup of a fourth.
static_assert(BitWindow::kWordBits != 64 || BitWindow::kRefilled - 3 * 15 >= kQuickBits,
              "a fourth code's lookup fits the round's refill");

// The rounds of an entry too short for pair tables, in the 64-bit AVX2
// build. They are bound by two chains at once, the codes (each lookup waits
// for the shift by the code before) and the channel delta (each byte waits
// for the byte before); with those shorter, by the instructions a round
// takes, about as many as the processor issues in that time. So all three
// are cut here together:
// - each lane's round codes and table are the run's constants (lane j is
//   always the same channel), every lookup takes the same shift and base, a
//   code is skipped by a shift by its entry (RoundCodes), the fourth code
//   needs no test for a refill, and the new-tables code is tested once a
//   round;
// - the channel delta's step is a multiply, an add and a shift (see kUp);
// - the term (K1 + K2) x L leaves the lanes: lane j's last delta L is the
//   byte-wise chain's own value from the round before, so it is multiplied
//   in scalar code beside the chain, and what comes from the lanes (the
//   other terms and the residual) no longer waits for the round before's
//   last delta to pass through a vector insert and the multiply-adds.
template <int N>
__attribute__((target("avx2,bmi2"))) std::uint32_t shortRoundsAvx2(Lanes& lanes, AudioRoundsRun& io,
                                                                   std::uint32_t limit)
{
    BitWindow in = *io.in;
    const std::uint16_t* const codes = lanes.roundCodes;
    // The chain works on the sums shifted up by kUp, the new delta's byte
    // (bits 3 to 10 of the sum) then in the top byte, so that one
    // arithmetic shift gives it sign-extended; the weights carry the shift
    // (all of it modulo 2^32, which keeps those bits).
    constexpr std::uint32_t kUp = 21;
    std::uint32_t fifth[N];      // K5 << kUp
    std::uint32_t sumWeight[N];  // (K1 + K2) << kUp
    std::int32_t last[N];        // the lanes' last deltas
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        fifth[j] = static_cast<std::uint32_t>(lanes.fifthWeight[j]) << kUp;
        sumWeight[j] = static_cast<std::uint32_t>(lanes.secondWeights[2 * j + 1]) << kUp;
        last[j] = lanes.lastDelta[j];
    }
    const __m128i firstWeights = load(lanes.firstWeights);
    // K4 alone, beside D3; D4 gets 0.
    const __m128i fourthWeights = _mm_and_si128(load(lanes.secondWeights), _mm_set1_epi32(0xFFFF));
    __m128i firstPair = load(lanes.firstPair);
    __m128i secondPair = load(lanes.secondPair);
    __m128i lastDelta = load(lanes.lastDelta);
    __m128i lastBytes = _mm_packus_epi16(_mm_and_si128(load(lanes.lastByte), _mm_set1_epi16(0xFF)),
                                         _mm_setzero_si128());
    __m128i e0 = load(lanes.errors[0]);
    __m128i e1 = load(lanes.errors[1]);
    __m128i e2 = load(lanes.errors[2]);
    __m128i e3 = load(lanes.errors[3]);
    __m128i e4 = load(lanes.errors[4]);
    __m128i e5 = load(lanes.errors[5]);
    std::int32_t cd = io.channelDelta;
    std::uint8_t* out = io.out;
    alignas(16) std::int32_t ahead[4];

    // Lanes 2 and 3 by indices that exist in rounds of fewer channels.
    constexpr int kThird = N > 2 ? 2 : 0;
    constexpr int kFourth = N > 3 ? 3 : 0;
    constexpr std::uint32_t kRoundBits = 15 * N;
    const std::int32_t lastAt = io.lastAt;
    std::uint32_t rounds = 0;
    bool stopped = false;
    while (!stopped && rounds < limit) {
        const std::int32_t slack = lastAt - static_cast<std::int32_t>(in.position());
        if (slack < static_cast<std::int32_t>(kRoundBits))
            break;
        const std::uint32_t batch = static_cast<std::uint32_t>(slack) / kRoundBits;
        const std::uint32_t batchEnd = limit - rounds < batch ? limit : rounds + batch;
        for (; rounds < batchEnd; ++rounds) {
            const std::uint32_t at = in.position();
            in.refill();
            // Lane j's round code in word j. The codes after a new-tables
            // code are read as if it were none (the bits are there: the
            // batch leaves room for a whole round) and the round is then
            // undone.
            std::uint64_t all = takeRoundCode<0, false>(in, codes, lanes);
            all |= std::uint64_t{takeRoundCode<1, false>(in, codes, lanes)} << 16;
            if (N > 2)
                all |= std::uint64_t{takeRoundCode<kThird, false>(in, codes, lanes)} << 32;
            if (N > 3)
                all |= std::uint64_t{takeRoundCode<kFourth, true>(in, codes, lanes)} << 48;
            if ((all & kNewTablesBits) != 0) {
                in.moveTo(at);
                stopped = true;
                break;
            }

            // r = the residual (bits 6 to 13 of a word) as a signed byte, times 8.
            const __m128i r = _mm_srai_epi16(
                _mm_slli_epi16(_mm_srli_epi16(_mm_cvtsi64_si128(static_cast<long long>(all)), 6),
                               8),
                5);
            const __m128i rr = _mm_unpacklo_epi16(r, r);
            // Everything of the prediction but (K1 + K2) L and K5 CD, less the residual.
            store(ahead, _mm_slli_epi32(
                             _mm_sub_epi32(_mm_add_epi32(_mm_madd_epi16(firstPair, firstWeights),
                                                         _mm_madd_epi16(secondPair, fourthWeights)),
                                           _mm_srai_epi32(rr, 16)),
                             kUp));

            const std::int32_t cdBefore = cd;
#pragma GCC unroll 4
            for (int j = 0; j < N; ++j) {
                std::uint32_t partial = static_cast<std::uint32_t>(ahead[j]) +
                                        sumWeight[j] * static_cast<std::uint32_t>(last[j]);
                // The channel delta's product is added last, so that only
                // the multiply, the add and the shift wait for the byte before.
                __asm__("" : "+r"(partial));
                const std::uint32_t sum = partial + fifth[j] * static_cast<std::uint32_t>(cd);
                cd = static_cast<std::int32_t>(sum) >> 24;
                last[j] = cd;
            }
            __m128i newDeltas = _mm_cvtsi32_si128(last[0]);
            // (Each insert by its own constant: its word must be one.)
            newDeltas = _mm_insert_epi16(newDeltas, last[1], 1);
            if (N > 2)
                newDeltas = _mm_insert_epi16(newDeltas, last[kThird], 2);
            if (N > 3)
                newDeltas = _mm_insert_epi16(newDeltas, last[kFourth], 3);
            // The first delta's sign in word 1 is replaced by the second's.
            const __m128i deltaBytes = _mm_packs_epi16(newDeltas, _mm_setzero_si128());

            const __m128i pair1 = _mm_sub_epi16(_mm_unpacklo_epi16(lastDelta, lastDelta),
                                                _mm_slli_epi32(firstPair, 16));
            const __m128i pair2 =
                _mm_or_si128(_mm_srli_epi32(firstPair, 16), _mm_slli_epi32(secondPair, 16));
            const __m128i newBytes = _mm_add_epi8(lastBytes, deltaBytes);
            const int bytes = _mm_cvtsi128_si32(newBytes);
            std::memcpy(out, &bytes, N);
            out += N;

            const __m128i channelDeltas =
                _mm_insert_epi16(_mm_slli_si128(newDeltas, 2), cdBefore, 0);
            e1 = _mm_add_epi16(e1, absolute16(_mm_sub_epi16(rr, pair1)));
            e2 = _mm_add_epi16(e2, absolute16(_mm_add_epi16(rr, pair1)));
            e3 = _mm_add_epi16(e3, absolute16(_mm_sub_epi16(rr, pair2)));
            e4 = _mm_add_epi16(e4, absolute16(_mm_add_epi16(rr, pair2)));
            e5 = _mm_add_epi16(e5, absolute16(_mm_unpacklo_epi64(_mm_sub_epi16(r, channelDeltas),
                                                                 _mm_add_epi16(r, channelDeltas))));
            e0 = _mm_add_epi16(e0, absolute16(r));

            firstPair = pair1;
            secondPair = pair2;
            lastDelta = newDeltas;
            lastBytes = newBytes;
        }
    }

    storeRoundsState(lanes, firstPair, secondPair, lastDelta, lastBytes, e0, e1, e2, e3, e4, e5);
    *io.in = in;
    io.channelDelta = cd;
    io.out = out;
    return rounds;
}
#endif

using Rounds = std::uint32_t (*)(Lanes&, AudioRoundsRun&, std::uint32_t);

#if !defined(__x86_64__)
// The 32-bit rounds read the channels' own quick tables.
struct RoundCodes;
#endif

template <int N, Sums S>
std::uint32_t runAll(AudioRun& run, AudioRoundsRun& io, Rounds rounds, RoundCodes* codes = nullptr)
{
    // The lanes hold K1 to K4 (and K1 + K2) as 16-bit words, and no sum may
    // wrap as the format's 32-bit sums would: decoding keeps the weights
    // within -17..16, far inside these bounds. Records set otherwise by
    // hand go byte by byte.
    constexpr std::int32_t kLaneWeight = 1 << 13;
    constexpr std::int32_t kFifthWeight = 1 << 20;
    for (std::int32_t j = 0; j < N; ++j) {
        const std::int32_t* k = run.channel((io.first + j) % N).weights;
        for (int i = 0; i < 4; ++i)
            if (k[i] < -kLaneWeight || k[i] > kLaneWeight)
                return 0;
        if (k[4] < -kFifthWeight || k[4] > kFifthWeight)
            return 0;
    }
    Lanes lanes;
    takeChannels<S>(run, io, N, lanes);
#if defined(__x86_64__)
    if (codes != nullptr) {
        for (std::int32_t j = 0; j < N; ++j)
            codes->make(j, *lanes.channel[j]->table);
        lanes.roundCodes = codes->table[0];
    }
#else
    (void)codes;
#endif
    // The lanes whose channel has adapted since the rounds began (bit j for
    // lane j; its sums 0 since): two or more of them adapt together, the
    // others one by one.
    std::uint32_t adapted = 0;
    const std::uint32_t most = io.allowed > N ? (io.allowed - 1) / N : 0;
    std::uint32_t total = 0;
    while (total < most) {
        std::uint32_t limit = most - total;
        for (int j = 0; j < N; ++j)
            limit = lanes.untilAdaptation[j] < limit ? lanes.untilAdaptation[j] : limit;
        const std::uint32_t made = rounds(lanes, io, limit);
        total += made;
        std::uint32_t due = 0;
        for (int j = 0; j < N; ++j) {
            lanes.untilAdaptation[j] -= made;
            if (lanes.untilAdaptation[j] == 0) {
                due |= 1u << j;
                lanes.untilAdaptation[j] = kAdaptEvery;
            }
        }
        // One lane alone adapts for less by itself (where the channels'
        // byte counts differ, as after an entry whose length is not a
        // multiple of the channel count).
        std::uint32_t together = due & adapted;
        if ((together & (together - 1)) == 0)
            together = 0;
        if (together != 0)
            adaptTogether<S>(lanes, together, (1u << N) - 1);
        for (int j = 0; j < N; ++j) {
            if ((due & ~together) >> j & 1) {
                addErrors<S>(lanes, j);
                rar20::adaptWeights(lanes.channel[j]->sums, lanes.channel[j]->weights);
                setWeights(lanes, j);
                adapted |= 1u << j;
            }
        }
        if (made < limit)
            break;
    }
    giveChannels<S>(lanes, N, total);
    return total * N;
}

PairUse pairUse(AudioRun& run, const AudioRoundsRun& io)
{
    return run.channel(io.first).pairs != nullptr ? PairUse::tables : PairUse::none;
}

template <int N>
std::uint32_t runSse2Of(AudioRun& run, AudioRoundsRun& io)
{
    constexpr Sums S = Sums::maxima;
    if (pairUse(run, io) == PairUse::tables)
        return runAll<N, S>(run, io, roundsSse2<N, S, PairUse::tables>);
    return runAll<N, S>(run, io, roundsSse2<N, S, PairUse::none>);
}

std::uint32_t runSse2(AudioRun& run, AudioRoundsRun& io)
{
    switch (io.channels) {
    case 1: return runMonoRounds(run, io);
    case 2: return runSse2Of<2>(run, io);
    case 3: return runSse2Of<3>(run, io);
    case 4: return runSse2Of<4>(run, io);
    default: return 0;
    }
}

#if defined(__x86_64__)
template <int N>
std::uint32_t runAvx2Of(AudioRun& run, AudioRoundsRun& io)
{
    constexpr Sums S = Sums::absolute;
    if (pairUse(run, io) == PairUse::tables)
        return runAll<N, S>(run, io, roundsAvx2<N, PairUse::tables>);
    RoundCodes codes;
    return runAll<N, S>(run, io, shortRoundsAvx2<N>, &codes);
}

std::uint32_t runAvx2(AudioRun& run, AudioRoundsRun& io)
{
    switch (io.channels) {
    case 1: return runMonoRounds(run, io);
    case 2: return runAvx2Of<2>(run, io);
    case 3: return runAvx2Of<3>(run, io);
    case 4: return runAvx2Of<4>(run, io);
    default: return 0;
    }
}
#endif

}  // namespace

AudioRounds sse2AudioRounds()
{
#if defined(__SSE2__)
    return runSse2;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? runSse2 : nullptr;
#endif
}

AudioRounds avx2AudioRounds()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
        return runAvx2;
#endif
    return nullptr;
}

#else

AudioRounds sse2AudioRounds() { return nullptr; }
AudioRounds avx2AudioRounds() { return nullptr; }

#endif

}  // namespace unpack
