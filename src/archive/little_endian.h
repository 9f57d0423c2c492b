#pragma once
// Appending the archive's little-endian 16- and 32-bit fields, for the code
// that writes headers: the archiver, the test builders and the fuzzers.

#include <cstdint>
#include <vector>

namespace rar {

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace rar
