#include "unpack/audio_predictor.h"

#include <cstdlib>
#include <cstring>

#include "unpack/unpack_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kWeightFloor = -16;  // a weight at or above it may still drop
constexpr int kWeightCeiling = 16; // a weight below it may still rise

// The smallest of the 11 sums (the lowest index on a tie) names the change:
// 0 none, 1 + 2k K(k+1) down, 2 + 2k K(k+1) up. Clears the sums.
void applySmallest(std::uint32_t* sums, std::int32_t* weights)
{
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < 11; ++i) {
        if (sums[i] < sums[best])
            best = i;
    }
    for (std::uint32_t i = 0; i < 11; ++i)
        sums[i] = 0;
    if (best == 0)
        return;
    std::int32_t& weight = weights[(best - 1) / 2];
    const bool down = (best & 1) != 0;
    if (down) {
        if (weight >= kWeightFloor)
            --weight;
    } else if (weight < kWeightCeiling) {
        ++weight;
    }
}

}  // namespace

void adaptWeights(AudioChannel& c)
{
    applySmallest(c.errorSums, c.weights);
}

void adaptRecorded(std::uint32_t* sums, std::int32_t* weights)
{
    applySmallest(sums, weights);
}

std::uint8_t predictAudioByte(std::uint32_t symbol)
{
    UnpackState& s = unpackState;
    return predictStep(s.audioChannels[s.currentChannel], s.channelDelta, symbol);
}

namespace unpack {

bool AudioRun::begin(const UnpackState& s)
{
    const auto within = [](std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; };
    if (!within(s.channelDelta, -128, 127))
        return false;
    for (std::uint32_t i = 0; i < kMaxChannels; ++i) {
        const AudioChannel& a = s.audioChannels[i];
        if (!within(a.lastDelta, -128, 127) || !within(a.deltas[0], -128, 127) ||
            !within(a.deltas[1], -255, 255) || !within(a.deltas[2], -255, 255))
            return false;
    }
    for (std::uint32_t i = 0; i < kMaxChannels; ++i) {
        const AudioChannel& a = s.audioChannels[i];
        Channel& c = channels_[i];
        c.recorded = 0;
        std::memcpy(c.sums, a.errorSums, sizeof c.sums);
        std::memcpy(c.weights, a.weights, sizeof c.weights);
        c.d1 = a.deltas[0];
        c.d2 = a.deltas[1];
        c.d3 = a.deltas[2];
        c.d4 = a.deltas[3];
        c.lastDelta = a.lastDelta;
        c.byteCount = static_cast<std::uint32_t>(a.byteCount);
        c.lastByte = a.lastByte;
        c.table = &s.audioTables[i];
    }
    const std::uint32_t count = static_cast<std::uint32_t>(s.channelCount);
    for (std::uint32_t i = 0; i < kMaxChannels; ++i)
        channels_[i].next = &channels_[count == 0 ? 0 : (i + 1) % count];
    return true;
}

void AudioRun::end(UnpackState& s)
{
    for (std::uint32_t i = 0; i < kMaxChannels; ++i) {
        Channel& c = channels_[i];
        addRecorded(c);
        AudioChannel& a = s.audioChannels[i];
        std::memcpy(a.errorSums, c.sums, sizeof c.sums);
        std::memcpy(a.weights, c.weights, sizeof c.weights);
        a.deltas[0] = c.d1;
        a.deltas[1] = c.d2;
        a.deltas[2] = c.d3;
        a.deltas[3] = c.d4;
        a.lastDelta = c.lastDelta;
        a.byteCount = static_cast<std::int32_t>(c.byteCount);
        a.lastByte = c.lastByte;
    }
}



void AudioRun::addRecorded(Channel& c)
{
    const std::uint32_t n = c.recorded;
    if (n == 0)
        return;
    // Columns past the recorded ones count for nothing: a residual of 0
    // against terms of 0 adds 0 to every sum.
    if (n < kAdaptEvery) {
        for (std::uint32_t row = 0; row < 6; ++row)
            std::memset(&c.terms[row][n], 0, (kAdaptEvery - n) * sizeof c.terms[row][0]);
    }
#if defined(__SSE2__)
    // Eight columns at a time in 16-bit lanes: each lane adds 4 terms below
    // 1280 in size, so none leaves the signed 16-bit range. |v| is the
    // larger of v and -v.
    const __m128i zero = _mm_setzero_si128();
    const auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto load = [&c](std::uint32_t row, std::uint32_t column) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(&c.terms[row][column]));
    };
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero, a4 = zero, a5 = zero;
    __m128i a6 = zero, a7 = zero, a8 = zero, a9 = zero, a10 = zero;
    for (std::uint32_t j = 0; j < kAdaptEvery; j += 8) {
        const __m128i d = load(0, j);
        a0 = _mm_add_epi16(a0, absolute(d));
        __m128i t = load(1, j);
        a1 = _mm_add_epi16(a1, absolute(_mm_sub_epi16(d, t)));
        a2 = _mm_add_epi16(a2, absolute(_mm_add_epi16(d, t)));
        t = load(2, j);
        a3 = _mm_add_epi16(a3, absolute(_mm_sub_epi16(d, t)));
        a4 = _mm_add_epi16(a4, absolute(_mm_add_epi16(d, t)));
        t = load(3, j);
        a5 = _mm_add_epi16(a5, absolute(_mm_sub_epi16(d, t)));
        a6 = _mm_add_epi16(a6, absolute(_mm_add_epi16(d, t)));
        t = load(4, j);
        a7 = _mm_add_epi16(a7, absolute(_mm_sub_epi16(d, t)));
        a8 = _mm_add_epi16(a8, absolute(_mm_add_epi16(d, t)));
        t = load(5, j);
        a9 = _mm_add_epi16(a9, absolute(_mm_sub_epi16(d, t)));
        a10 = _mm_add_epi16(a10, absolute(_mm_add_epi16(d, t)));
    }
    // Each accumulator's lanes in pairs (32-bit lanes), then four
    // accumulators' four pair sums transposed and added: one register of
    // four sums for every four accumulators (the twelfth is zero).
    const __m128i ones = _mm_set1_epi16(1);
    const auto fourSums = [ones](__m128i a, __m128i b, __m128i x, __m128i y) {
        a = _mm_madd_epi16(a, ones);
        b = _mm_madd_epi16(b, ones);
        x = _mm_madd_epi16(x, ones);
        y = _mm_madd_epi16(y, ones);
        const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        const __m128i xy = _mm_add_epi32(_mm_unpacklo_epi32(x, y), _mm_unpackhi_epi32(x, y));
        return _mm_add_epi32(_mm_unpacklo_epi64(ab, xy), _mm_unpackhi_epi64(ab, xy));
    };
    alignas(16) std::uint32_t sums[12];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), fourSums(a0, a1, a2, a3));
    _mm_store_si128(reinterpret_cast<__m128i*>(sums + 4), fourSums(a4, a5, a6, a7));
    _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), fourSums(a8, a9, a10, zero));
    for (std::uint32_t e = 0; e < 11; ++e)
        c.sums[e] += sums[e];
#elif defined(__GNUC__)
    // Eight columns at a time; each lane adds 4 terms below 1280, so no lane
    // leaves the 16-bit range.
    typedef std::int16_t Lanes __attribute__((vector_size(16)));
    const auto absolute = [](Lanes v) {
        const Lanes sign = v >> 15;
        return (v ^ sign) - sign;
    };
    Lanes acc[11];
    Lanes a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{}, a8{}, a9{}, a10{};
    for (std::uint32_t j = 0; j < kAdaptEvery; j += 8) {
        Lanes d, t;
        std::memcpy(&d, &c.terms[0][j], sizeof d);
        a0 += absolute(d);
        std::memcpy(&t, &c.terms[1][j], sizeof t);
        a1 += absolute(d - t);
        a2 += absolute(d + t);
        std::memcpy(&t, &c.terms[2][j], sizeof t);
        a3 += absolute(d - t);
        a4 += absolute(d + t);
        std::memcpy(&t, &c.terms[3][j], sizeof t);
        a5 += absolute(d - t);
        a6 += absolute(d + t);
        std::memcpy(&t, &c.terms[4][j], sizeof t);
        a7 += absolute(d - t);
        a8 += absolute(d + t);
        std::memcpy(&t, &c.terms[5][j], sizeof t);
        a9 += absolute(d - t);
        a10 += absolute(d + t);
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
    acc[4] = a4;
    acc[5] = a5;
    acc[6] = a6;
    acc[7] = a7;
    acc[8] = a8;
    acc[9] = a9;
    acc[10] = a10;
    // The lanes are not negative: add them up as unsigned pairs, then pairs
    // of pairs, in the wider lanes of the same register.
    typedef std::uint32_t Pairs __attribute__((vector_size(16)));
    typedef std::uint64_t Quads __attribute__((vector_size(16)));
    for (std::uint32_t e = 0; e < 11; ++e) {
        Pairs p = reinterpret_cast<Pairs>(acc[e]);
        p = (p & 0xFFFF) + (p >> 16);
        Quads q = reinterpret_cast<Quads>(p);
        q = (q & 0xFFFFFFFFu) + (q >> 32);
        c.sums[e] += static_cast<std::uint32_t>(q[0] + q[1]);
    }
#else
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int32_t d = c.terms[0][i];
        c.sums[0] += absolute(d);
        for (std::uint32_t k = 1; k < 6; ++k) {
            c.sums[2 * k - 1] += absolute(d - c.terms[k][i]);
            c.sums[2 * k] += absolute(d + c.terms[k][i]);
        }
    }
#endif
    c.recorded = 0;
}

}  // namespace unpack
