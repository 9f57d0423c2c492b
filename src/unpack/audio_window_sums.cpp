#include "unpack/audio_window_sums.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
// The 32-bit build's target has no SSE2: the SSE2 form carries the target
// itself and is listed only where cpuid reports SSE2.
#define KELMIRA_WINDOW_SUMS_SSE2 1
#define KELMIRA_SSE2 __attribute__((target("sse2")))
#define KELMIRA_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELMIRA_WINDOW_SUMS_AVX2 1
#endif

namespace unpack {
namespace {

std::uint32_t absolute(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); }

void addSteps(const std::int16_t* window, std::uint32_t steps, std::uint32_t* sums)
{
    const std::int16_t* const residual = window + kResidualRow;
    const std::int16_t* const terms[5] = {window + kFirstDeltaRow, window + kSecondDeltaRow + 2,
                                          window + kSecondDeltaRow + 1, window + kSecondDeltaRow,
                                          window + kChannelDeltaRow};
    for (std::uint32_t k = 0; k < steps; ++k) {
        const std::int32_t r = residual[k];
        sums[0] += absolute(r);
        for (std::uint32_t t = 0; t < 5; ++t) {
            sums[1 + 2 * t] += absolute(r - terms[t][k]);
            sums[2 + 2 * t] += absolute(r + terms[t][k]);
        }
    }
}

void addPlain(const std::int16_t* window, std::uint32_t* sums)
{
    addSteps(window, kWindowSteps, sums);
}

#if defined(KELMIRA_WINDOW_SUMS_SSE2)
// Eight steps at a time in 16-bit lanes: each lane adds 4 terms below 1280
// in size, so none leaves the signed 16-bit range. |v| is the larger of v
// and -v. The residuals stay in four registers while the rows of terms go
// past them one by one, and the sums are added up four at a time as soon as
// four are there, so that nothing has to leave the sixteen registers for
// memory on the way. (Helpers, not lambdas: a lambda would not inherit the
// target.)
KELMIRA_SSE2_INLINE __m128i absolute128(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

KELMIRA_SSE2_INLINE __m128i load128(const std::int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The sums of |r - t| and |r + t| over the 32 steps of row `t`, in lanes.
KELMIRA_SSE2_INLINE void against128(const __m128i (&r)[4], const std::int16_t* t, __m128i& minus,
                                    __m128i& plus)
{
    const __m128i t0 = load128(t);
    const __m128i t1 = load128(t + 8);
    const __m128i t2 = load128(t + 16);
    const __m128i t3 = load128(t + 24);
    minus = _mm_add_epi16(
        _mm_add_epi16(absolute128(_mm_sub_epi16(r[0], t0)), absolute128(_mm_sub_epi16(r[1], t1))),
        _mm_add_epi16(absolute128(_mm_sub_epi16(r[2], t2)), absolute128(_mm_sub_epi16(r[3], t3))));
    plus = _mm_add_epi16(
        _mm_add_epi16(absolute128(_mm_add_epi16(r[0], t0)), absolute128(_mm_add_epi16(r[1], t1))),
        _mm_add_epi16(absolute128(_mm_add_epi16(r[2], t2)), absolute128(_mm_add_epi16(r[3], t3))));
}

// Four accumulators' lanes in pairs (32-bit lanes), then their four pair
// sums transposed and added: one register of four sums.
KELMIRA_SSE2_INLINE __m128i fourSums128(__m128i a, __m128i b, __m128i x, __m128i y)
{
    const __m128i ones = _mm_set1_epi16(1);
    a = _mm_madd_epi16(a, ones);
    b = _mm_madd_epi16(b, ones);
    x = _mm_madd_epi16(x, ones);
    y = _mm_madd_epi16(y, ones);
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i xy = _mm_add_epi32(_mm_unpacklo_epi32(x, y), _mm_unpackhi_epi32(x, y));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, xy), _mm_unpackhi_epi64(ab, xy));
}

KELMIRA_SSE2_INLINE void addTo128(std::uint32_t* at, __m128i four)
{
    __m128i* p = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), four));
}

KELMIRA_SSE2 void addSse2(const std::int16_t* window, std::uint32_t* sums)
{
    const std::int16_t* const residual = window + kResidualRow;
    const __m128i r[4] = {load128(residual), load128(residual + 8), load128(residual + 16),
                          load128(residual + 24)};
    const __m128i e0 = _mm_add_epi16(_mm_add_epi16(absolute128(r[0]), absolute128(r[1])),
                                     _mm_add_epi16(absolute128(r[2]), absolute128(r[3])));
    __m128i e1, e2, e3, e4, e5, e6, e7, e8, e9, e10;
    against128(r, window + kFirstDeltaRow, e1, e2);
    against128(r, window + kSecondDeltaRow + 2, e3, e4);
    addTo128(sums, fourSums128(e0, e1, e2, e3));
    against128(r, window + kSecondDeltaRow + 1, e5, e6);
    against128(r, window + kSecondDeltaRow, e7, e8);
    addTo128(sums + 4, fourSums128(e4, e5, e6, e7));
    against128(r, window + kChannelDeltaRow, e9, e10);
    alignas(16) std::uint32_t last[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(last),
                    fourSums128(e8, e9, e10, _mm_setzero_si128()));
    sums[8] += last[0];
    sums[9] += last[1];
    sums[10] += last[2];
}

bool haveSse2()
{
#if defined(__SSE2__)
    return true;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#endif
}
#endif

#if defined(KELMIRA_WINDOW_SUMS_AVX2)
// Sixteen steps at a time: a row is two registers, each lane adds 2 terms.
// The helpers carry the target themselves: a lambda would not inherit it.
#define KELMIRA_AVX2 __attribute__((target("avx2"), always_inline)) inline

KELMIRA_AVX2 __m256i load256(const std::int16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The sums of |r - t| and |r + t| over the 32 steps of row `t`, in lanes.
KELMIRA_AVX2 void against256(__m256i r0, __m256i r1, const std::int16_t* t, __m256i& minus,
                             __m256i& plus)
{
    const __m256i t0 = load256(t);
    const __m256i t1 = load256(t + 16);
    minus = _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(r0, t0)),
                             _mm256_abs_epi16(_mm256_sub_epi16(r1, t1)));
    plus = _mm256_add_epi16(_mm256_abs_epi16(_mm256_add_epi16(r0, t0)),
                            _mm256_abs_epi16(_mm256_add_epi16(r1, t1)));
}

// Four accumulators to four sums: lanes paired into 32 bits, pairs of pairs
// added across the accumulators, and the two halves added.
KELMIRA_AVX2 __m128i fourSums256(__m256i a, __m256i b, __m256i x, __m256i y)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i ab = _mm256_hadd_epi32(_mm256_madd_epi16(a, ones), _mm256_madd_epi16(b, ones));
    const __m256i xy = _mm256_hadd_epi32(_mm256_madd_epi16(x, ones), _mm256_madd_epi16(y, ones));
    const __m256i abxy = _mm256_hadd_epi32(ab, xy);
    return _mm_add_epi32(_mm256_castsi256_si128(abxy), _mm256_extracti128_si256(abxy, 1));
}

__attribute__((target("avx2"))) void addAvx2(const std::int16_t* window, std::uint32_t* sums)
{
    const __m256i r0 = load256(window + kResidualRow);
    const __m256i r1 = load256(window + kResidualRow + 16);
    const __m256i e0 = _mm256_add_epi16(_mm256_abs_epi16(r0), _mm256_abs_epi16(r1));
    __m256i e1, e2, e3, e4, e5, e6, e7, e8, e9, e10;
    against256(r0, r1, window + kFirstDeltaRow, e1, e2);
    against256(r0, r1, window + kSecondDeltaRow + 2, e3, e4);
    __m128i* const first = reinterpret_cast<__m128i*>(sums);
    _mm_storeu_si128(first, _mm_add_epi32(_mm_loadu_si128(first), fourSums256(e0, e1, e2, e3)));
    against256(r0, r1, window + kSecondDeltaRow + 1, e5, e6);
    against256(r0, r1, window + kSecondDeltaRow, e7, e8);
    __m128i* const second = reinterpret_cast<__m128i*>(sums + 4);
    _mm_storeu_si128(second, _mm_add_epi32(_mm_loadu_si128(second), fourSums256(e4, e5, e6, e7)));
    against256(r0, r1, window + kChannelDeltaRow, e9, e10);
    alignas(16) std::uint32_t last[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(last),
                    fourSums256(e8, e9, e10, _mm256_setzero_si256()));
    sums[8] += last[0];
    sums[9] += last[1];
    sums[10] += last[2];
}
#undef KELMIRA_AVX2

bool haveAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

struct Forms {
    WindowSumsForm list[3];
    int count = 0;
    Forms()
    {
        list[count++] = {"plain", addPlain};
#if defined(KELMIRA_WINDOW_SUMS_SSE2)
        if (haveSse2())
            list[count++] = {"sse2", addSse2};
#endif
#if defined(KELMIRA_WINDOW_SUMS_AVX2)
        if (haveAvx2())
            list[count++] = {"avx2", addAvx2};
#endif
    }
};

const Forms& forms()
{
    static const Forms all;
    return all;
}

}  // namespace

int windowSumsForms(const WindowSumsForm** list)
{
    *list = forms().list;
    return forms().count;
}

void addWindowSums(const std::int16_t* window, std::uint32_t* sums)
{
    static const WindowSums fastest = forms().list[forms().count - 1].add;
    fastest(window, sums);
}

void addPartialWindowSums(const std::int16_t* window, std::uint32_t steps, std::uint32_t* sums)
{
    addSteps(window, steps, sums);
}

}  // namespace unpack
