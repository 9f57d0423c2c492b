#pragma once
// CRC-32 by carry-less multiplication, for processors that have it: the
// buffer is folded 64 bytes at a time into four 128-bit remainders, which
// are then reduced to the 32-bit register. Same results as the table forms,
// an order of magnitude faster on large buffers.

#include <cstddef>
#include <cstdint>

// True when this build has the folding form and the processor runs it.
bool crcFoldingAvailable();

// The register after `length` bytes from `crc` on (no initial value, no
// final complement, as updateCrc). `length` is at least 64 and a multiple
// of 16. Only when crcFoldingAvailable().
std::uint32_t updateCrcFolding(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);

// The same register, and the `length` bytes copied from `from` to `to` as
// they are read (the two buffers do not overlap). Only when
// crcFoldingAvailable().
std::uint32_t copyWithCrcFolding(std::uint32_t crc, std::uint8_t* to, const std::uint8_t* from,
                                 std::size_t length);
