#include "archive/crc32.h"

std::uint32_t crcTable[256];

void buildCrcTable()
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable[n] = c;
    }
}

std::uint32_t updateCrc(std::uint32_t crc, const void* data, std::uint32_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crcTable[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

std::uint32_t crc32Of(const void* data, std::uint32_t length)
{
    return ~updateCrc(0xFFFFFFFFu, data, length);
}
