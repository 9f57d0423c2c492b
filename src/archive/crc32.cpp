#include "archive/crc32.h"

#include <array>
#include <cstring>

#include "archive/crc32_folding.h"

std::uint32_t crcTable[256];

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Eight tables for taking the CRC eight bytes at a time ("slicing by 8"):
// table k gives the effect of a byte followed by k zero bytes. Table 0 is
// crcTable itself. Same results as the byte-wise form, several times faster.
struct SliceTables {
    std::uint32_t t[8][256];
};

constexpr SliceTables makeSliceTables()
{
    SliceTables s{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        s.t[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            s.t[k][n] = (s.t[k - 1][n] >> 8) ^ s.t[0][s.t[k - 1][n] & 0xFF];
    return s;
}

constexpr SliceTables kSlices = makeSliceTables();

std::uint32_t load32le(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t updateCrcSliced(std::uint32_t crc, const std::uint8_t* bytes, std::uint32_t length)
{
    const auto& t = kSlices.t;
    while (length >= 8) {
        const std::uint32_t low = load32le(bytes) ^ crc;
        const std::uint32_t high = load32le(bytes + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        bytes += 8;
        length -= 8;
    }
    for (; length > 0; --length)
        crc = (crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF];
    return crc;
}

}  // namespace

void buildCrcTable()
{
    // Every walk and listing asks for it: a copy of the table made at compile
    // time rather than 2048 steps of the polynomial each time.
    std::memcpy(crcTable, kSlices.t[0], sizeof crcTable);
}

std::uint32_t updateCrc(std::uint32_t crc, const void* data, std::uint32_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crcTable[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

std::uint32_t updateCrcFast(std::uint32_t crc, const void* data, std::uint32_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (length >= 64 && crcFoldingAvailable()) {
        const std::uint32_t folded = length & ~15u;
        crc = updateCrcFolding(crc, bytes, folded);
        bytes += folded;
        length -= folded;
    }
    return updateCrcSliced(crc, bytes, length);
}

std::uint32_t copyWithCrc(std::uint32_t crc, std::uint8_t* to, const std::uint8_t* from,
                          std::uint32_t length)
{
    if (length >= 64 && crcFoldingAvailable()) {
        const std::uint32_t folded = length & ~15u;
        crc = copyWithCrcFolding(crc, to, from, folded);
        to += folded;
        from += folded;
        length -= folded;
    }
    if (length == 0)
        return crc;
    std::memcpy(to, from, length);
    return updateCrcSliced(crc, to, length);
}

std::uint32_t crc32Of(const void* data, std::uint32_t length)
{
    return ~updateCrcFast(0xFFFFFFFFu, data, length);
}
