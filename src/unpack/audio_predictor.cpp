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
        std::memcpy(c.sums, a.errorSums, sizeof c.sums);
        std::memcpy(c.weights, a.weights, sizeof c.weights);
        c.d1 = a.deltas[0];
        c.d2 = a.deltas[1];
        c.d3 = a.deltas[2];
        c.lastD4 = a.deltas[3];
        c.lastDelta = a.lastDelta;
        c.byteCount = static_cast<std::uint32_t>(a.byteCount);
        c.lastByte = a.lastByte;
        c.table = &s.audioTables[i];
        restartColumns(c);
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
        a.deltas[3] = c.lastD4;
        a.lastDelta = c.lastDelta;
        a.byteCount = static_cast<std::int32_t>(c.byteCount);
        a.lastByte = c.lastByte;
    }
}



void AudioRun::addRecorded(Channel& c)
{
    const std::uint32_t n = c.recorded();
    if (n == 0)
        return;
    const std::int16_t* const residual = c.columns + Channel::kResiduals;
    const std::int16_t* const d1 = c.columns + Channel::kFirstDeltas;
    const std::int16_t* const d2 = c.columns + Channel::kSecondDeltas + 2;
    const std::int16_t* const d3 = c.columns + Channel::kSecondDeltas + 1;
    const std::int16_t* const d4 = c.columns + Channel::kSecondDeltas;
    const std::int16_t* const cd = c.columns + Channel::kChannelDeltas;
    c.lastD4 = d4[n - 1];
#if defined(__SSE2__)
    if (n == kAdaptEvery) {
        addFullWindow(c);
        restartColumns(c);
        return;
    }
#endif
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::int32_t r = residual[k];
        c.sums[0] += absolute(r);
        c.sums[1] += absolute(r - d1[k]);
        c.sums[2] += absolute(r + d1[k]);
        c.sums[3] += absolute(r - d2[k]);
        c.sums[4] += absolute(r + d2[k]);
        c.sums[5] += absolute(r - d3[k]);
        c.sums[6] += absolute(r + d3[k]);
        c.sums[7] += absolute(r - d4[k]);
        c.sums[8] += absolute(r + d4[k]);
        c.sums[9] += absolute(r - cd[k]);
        c.sums[10] += absolute(r + cd[k]);
    }
    restartColumns(c);
}

#if defined(__SSE2__)
void AudioRun::addFullWindow(Channel& c)
{
    // Eight columns at a time in 16-bit lanes: each lane adds 4 terms below
    // 1280 in size, so none leaves the signed 16-bit range. |v| is the
    // larger of v and -v. The residuals stay in four registers while the
    // rows of terms go past them one by one, and the sums are added up four
    // at a time as soon as four are there, so that nothing has to leave the
    // sixteen registers for memory on the way.
    const __m128i zero = _mm_setzero_si128();
    const auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const std::int16_t* const residual = c.columns + Channel::kResiduals;
    const __m128i r0 = load(residual);
    const __m128i r1 = load(residual + 8);
    const __m128i r2 = load(residual + 16);
    const __m128i r3 = load(residual + 24);
    // The sums of |r - t| and |r + t| over the 32 columns of row `t`, in lanes.
    const auto against = [&](const std::int16_t* t, __m128i& minus, __m128i& plus) {
        const __m128i t0 = load(t);
        const __m128i t1 = load(t + 8);
        const __m128i t2 = load(t + 16);
        const __m128i t3 = load(t + 24);
        minus = _mm_add_epi16(_mm_add_epi16(absolute(_mm_sub_epi16(r0, t0)), absolute(_mm_sub_epi16(r1, t1))),
                              _mm_add_epi16(absolute(_mm_sub_epi16(r2, t2)), absolute(_mm_sub_epi16(r3, t3))));
        plus = _mm_add_epi16(_mm_add_epi16(absolute(_mm_add_epi16(r0, t0)), absolute(_mm_add_epi16(r1, t1))),
                             _mm_add_epi16(absolute(_mm_add_epi16(r2, t2)), absolute(_mm_add_epi16(r3, t3))));
    };
    // Four accumulators' lanes in pairs (32-bit lanes), then their four
    // pair sums transposed and added: one register of four sums.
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
    const auto addTo = [](std::uint32_t* sums, __m128i four) {
        __m128i* at = reinterpret_cast<__m128i*>(sums);
        _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), four));
    };

    const __m128i e0 = _mm_add_epi16(_mm_add_epi16(absolute(r0), absolute(r1)), _mm_add_epi16(absolute(r2), absolute(r3)));
    __m128i e1, e2, e3, e4, e5, e6, e7, e8, e9, e10;
    against(c.columns + Channel::kFirstDeltas, e1, e2);
    against(c.columns + Channel::kSecondDeltas + 2, e3, e4);
    addTo(c.sums, fourSums(e0, e1, e2, e3));
    against(c.columns + Channel::kSecondDeltas + 1, e5, e6);
    against(c.columns + Channel::kSecondDeltas, e7, e8);
    addTo(c.sums + 4, fourSums(e4, e5, e6, e7));
    against(c.columns + Channel::kChannelDeltas, e9, e10);
    alignas(16) std::uint32_t last[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), fourSums(e8, e9, e10, zero));
    c.sums[8] += last[0];
    c.sums[9] += last[1];
    c.sums[10] += last[2];
}
#endif

}  // namespace unpack
