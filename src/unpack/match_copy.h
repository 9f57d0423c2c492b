#pragma once
// The LZ runs' match copies: by blocks where that gives the bytes of the
// byte-by-byte copy, byte by byte elsewhere.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/lz_alphabet.h"
#include "unpack/always_inline.h"

namespace unpack {

// Eight bytes of 0xFF, then eight of 0: the eight from index 8 - n on
// select the first n bytes of an 8-byte block.
alignas(16) inline constexpr std::uint8_t kFirstBytes8[16] = {0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF};

inline void copy8(std::uint8_t* to, const std::uint8_t* from)
{
    std::uint64_t v;
    std::memcpy(&v, from, sizeof v);
    std::memcpy(to, &v, sizeof v);
}

#if defined(__SSE2__)
inline void copy16(std::uint8_t* to, const std::uint8_t* from)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// Sixteen bytes of 0xFF, then sixteen of 0: the sixteen from index 16 - n
// on select the first n bytes of a block.
alignas(16) inline constexpr std::uint8_t kFirstBytesMask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The first `length` (0 to 16) bytes from `from` to `to`, the other bytes
// of the 16 at `to` written back as they were; `from` must lie 16 or more
// before `to` so that the block reads none of the bytes it writes.
inline void copyUpTo16(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length)
{
    const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    const __m128i take =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytesMask + 16 - length));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_and_si128(take, fresh), _mm_andnot_si128(take, kept)));
}
#endif

// The first `length` (1 to 7) bytes from `from` to `to`, the other bytes of
// the 8 at `to` written back as they were; `from` must lie 8 or more before
// `to`. Two forms: one 64-bit word merged by a shifted mask, or two 4-byte
// halves, each merged by a mask of whole bytes loaded from kFirstBytes8;
// where registers are 32 bits wide the shifted 64-bit mask is a chain of
// double shifts and tests of the count, so the halves are taken there.
inline void copyUnder8ByWord(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length)
{
    std::uint64_t fresh;
    std::uint64_t kept;
    std::memcpy(&fresh, from, sizeof fresh);
    std::memcpy(&kept, to, sizeof kept);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const std::uint64_t keepMask = ~std::uint64_t{0} >> (8 * length);
#else
    const std::uint64_t keepMask = ~std::uint64_t{0} << (8 * length);
#endif
    const std::uint64_t merged = (fresh & ~keepMask) | (kept & keepMask);
    std::memcpy(to, &merged, sizeof merged);
}

inline void copyUnder8ByHalves(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length)
{
    std::uint32_t fresh[2];
    std::uint32_t kept[2];
    std::uint32_t take[2];
    std::memcpy(fresh, from, sizeof fresh);
    std::memcpy(kept, to, sizeof kept);
    std::memcpy(take, kFirstBytes8 + 8 - length, sizeof take);
    const std::uint32_t merged[2] = {(fresh[0] & take[0]) | (kept[0] & ~take[0]),
                                     (fresh[1] & take[1]) | (kept[1] & ~take[1])};
    std::memcpy(to, merged, sizeof merged);
}

inline void copyUnder8(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length)
{
    if (sizeof(void*) == 4)
        copyUnder8ByHalves(to, from, length);
    else
        copyUnder8ByWord(to, from, length);
}

// Copies `length` bytes from `distance` back to `pos` and returns the new
// write position (not masked); the bytes come out as from the byte-by-byte
// copy of copyMatch. Byte i of the copy sees a byte that the copy itself
// wrote only when i >= distance (modulo the window): with a distance of 8 or
// more, each 8-byte block reads only bytes that are final, and blocks run
// forward, so where neither side wraps around the window's end the blocks
// give the same bytes. No block writes past the match: the bytes there are
// the window's oldest, which a distance near the window's size still reads.
// Distances below 8 and copies that wrap go byte by byte.
//
// With kMayWrap false the caller promises that pos + length + 8 is at most
// the window's size (runLzSymbols stops its runs short of the window's end
// for that), so only the source's end is tested, and only where the source
// lies behind the window's start (back > pos): otherwise it ends before pos.
template <bool kMayWrap>
KELMIRA_ALWAYS_INLINE std::uint32_t copyMatchFast(std::uint8_t* window, std::uint32_t pos,
                                                  std::uint32_t distance, std::uint32_t length)
{
    constexpr std::uint32_t kSize = rar20::kWindowMask + 1;
    const std::uint32_t back = distance & rar20::kWindowMask;
    const std::uint32_t from = (pos - back) & rar20::kWindowMask;
#if defined(__SSE2__)
    // Where the source lies 16 or more back, a copy of up to 16 bytes is one
    // 16-byte block merged with the window's own bytes past the match, and
    // a longer one goes by 16-byte blocks: one test on the length where the
    // 8-byte blocks take two and a loop.
    if (!kMayWrap && back >= 16 && (back <= pos || from + length + 16 <= kSize)) {
        std::uint8_t* to = window + pos;
        const std::uint8_t* src = window + from;
        if (length <= 16) {
            copyUpTo16(to, src, length);
            return pos + length;
        }
        copy16(to, src);
        for (std::uint32_t done = 16; done + 16 < length; done += 16)
            copy16(to + done, src + done);
        copy16(to + length - 16, src + length - 16);
        return pos + length;
    }
#endif
    const bool blocks = kMayWrap
                            ? back >= 8 && pos + length + 8 <= kSize && from + length + 8 <= kSize
                            : back >= 8 && (back <= pos || from + length + 8 <= kSize);
    if (blocks) {
        std::uint8_t* to = window + pos;
        const std::uint8_t* src = window + from;
        if (length >= 8) {
            // The last block ends with the match and may go over bytes that
            // the blocks before it wrote: it writes them again with the
            // same values, read from bytes that are final (they lie at
            // least 8 back from the block's end).
            copy8(to, src);
            for (std::uint32_t done = 8; done + 8 < length; done += 8)
                copy8(to + done, src + done);
            copy8(to + length - 8, src + length - 8);
            return pos + length;
        }
        if (length > 0)
            copyUnder8(to, src, length);
        return pos + length;
    }
    if (back == 1 && (!kMayWrap || pos + length <= kSize) && pos > 0) {
        std::memset(window + pos, window[pos - 1], length);
        return pos + length;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        window[pos] = window[(pos - distance) & rar20::kWindowMask];
        pos = (pos + 1) & rar20::kWindowMask;
    }
    return pos;
}

// A run whose symbols all start at least this far before the window's end
// writes nothing past it, the 8-byte blocks of a match copy included.
constexpr std::uint32_t kWrapFreeMargin = rar20::kMaxMatchLength + 8;

}  // namespace unpack
