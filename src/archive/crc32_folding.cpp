#include "archive/crc32_folding.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KELMIRA_CRC_FOLDING 1
#include <immintrin.h>
#endif

#ifdef KELMIRA_CRC_FOLDING

namespace {

// The reflected polynomial's folding constants: x^n mod P for the fold
// distances (4 x 128 + 32 and 4 x 128 - 32 bits for the 64-byte step, 128 + 32
// and 128 - 32 for the 16-byte step, 64 for the last fold), bit-reflected
// and shifted left by one as the reflected products need; then the Barrett
// reduction's quotient constant floor(x^64 / P) and P itself, reflected.
constexpr long long kFold4Low = 0x154442bd4;
constexpr long long kFold4High = 0x1c6e41596;
constexpr long long kFold1Low = 0x1751997d0;
constexpr long long kFold1High = 0x0ccaa009e;
constexpr long long kFold64 = 0x163cd6124;
constexpr long long kPolynomial = 0x1db710641;
constexpr long long kQuotient = 0x1f7011641;

__attribute__((target("pclmul"))) inline __m128i fold(__m128i value, __m128i constants,
                                                      __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

bool crcFoldingAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    }();
    return available;
}

namespace {

// One 16-byte block of the buffer that begins at `start`; with kCopy also
// stored at the same offset from `to`.
template <bool kCopy>
__attribute__((target("pclmul"), always_inline)) inline __m128i
block(const std::uint8_t* p, const std::uint8_t* start, std::uint8_t* to)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (kCopy)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (p - start)), v);
    return v;
}

// The folding; with kCopy every block goes to `to` as it is loaded, so that
// the copy of an entry's bytes out of the decoder's window reads them once.
template <bool kCopy>
__attribute__((target("pclmul"), always_inline)) inline std::uint32_t
foldBuffer(std::uint32_t crc, std::uint8_t* to, const std::uint8_t* bytes, std::size_t length)
{
    const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
    const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
    const __m128i fold64 = _mm_set_epi64x(0, kFold64);
    const __m128i barrett = _mm_set_epi64x(kQuotient, kPolynomial);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    const std::uint8_t* const start = bytes;
    __m128i x1 =
        _mm_xor_si128(block<kCopy>(bytes, start, to), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = block<kCopy>(bytes + 16, start, to);
    __m128i x3 = block<kCopy>(bytes + 32, start, to);
    __m128i x4 = block<kCopy>(bytes + 48, start, to);
    bytes += 64;
    length -= 64;
    for (; length >= 64; bytes += 64, length -= 64) {
        x1 = fold(x1, fold4, block<kCopy>(bytes, start, to));
        x2 = fold(x2, fold4, block<kCopy>(bytes + 16, start, to));
        x3 = fold(x3, fold4, block<kCopy>(bytes + 32, start, to));
        x4 = fold(x4, fold4, block<kCopy>(bytes + 48, start, to));
    }
    x1 = fold(x1, fold1, x2);
    x1 = fold(x1, fold1, x3);
    x1 = fold(x1, fold1, x4);
    for (; length >= 16; bytes += 16, length -= 16)
        x1 = fold(x1, fold1, block<kCopy>(bytes, start, to));

    // 128 bits to 64, appending the 32 zero bits that the register implies.
    __m128i t = _mm_clmulepi64_si128(fold1, x1, 0x01);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    // 64 to 32 ...
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), t);
    // ... and the Barrett reduction to the remainder.
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

}  // namespace

__attribute__((target("pclmul"))) std::uint32_t
updateCrcFolding(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length)
{
    return foldBuffer<false>(crc, nullptr, bytes, length);
}

__attribute__((target("pclmul"))) std::uint32_t copyWithCrcFolding(std::uint32_t crc,
                                                                   std::uint8_t* to,
                                                                   const std::uint8_t* from,
                                                                   std::size_t length)
{
    return foldBuffer<true>(crc, to, from, length);
}

#else

bool crcFoldingAvailable() { return false; }

std::uint32_t updateCrcFolding(std::uint32_t crc, const std::uint8_t*, std::size_t)
{
    return crc;  // never called: crcFoldingAvailable() is false
}

std::uint32_t copyWithCrcFolding(std::uint32_t crc, std::uint8_t*, const std::uint8_t*, std::size_t)
{
    return crc;  // never called: crcFoldingAvailable() is false
}

#endif
