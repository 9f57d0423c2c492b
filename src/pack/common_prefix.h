#pragma once
// How many bytes two places of the stream agree on, up to a limit: eight
// at a time, then one at a time, never reading at or past `limit`.

#include <cstdint>
#include <cstring>

namespace pack {

inline std::uint32_t commonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t start,
                                  std::uint32_t limit)
{
    std::uint32_t n = start;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const std::uint64_t diff = x ^ y;
        if (diff != 0) {
            // The first differing byte: the lowest one on a little-endian
            // load, the highest on a big-endian one.
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                return n + static_cast<std::uint32_t>(__builtin_ctzll(diff)) / 8;
            else
                return n + static_cast<std::uint32_t>(__builtin_clzll(diff)) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

}  // namespace pack
