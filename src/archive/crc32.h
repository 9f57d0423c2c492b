#pragma once
// The standard reflected CRC-32 (ISO-HDLC / IEEE 802.3, polynomial 0xEDB88320).
// updateCrc applies no initial value and no final complement: callers start
// from 0xFFFFFFFF and complement the result for the plain CRC-32 of a buffer.

#include <cstdint>

extern std::uint32_t crcTable[256];

void buildCrcTable();
std::uint32_t updateCrc(std::uint32_t crc, const void* data, std::uint32_t length);

// The same register as updateCrc gives, by the faster forms crc32Of uses.
std::uint32_t updateCrcFast(std::uint32_t crc, const void* data, std::uint32_t length);

// Copies `length` bytes from `from` to `to` (not overlapping) and returns
// updateCrcFast's register for them: one pass over the bytes where the
// folding form runs, a copy and the table form otherwise.
std::uint32_t copyWithCrc(std::uint32_t crc, std::uint8_t* to, const std::uint8_t* from,
                          std::uint32_t length);

// The plain CRC-32 of a buffer: start at 0xFFFFFFFF, complement at the end.
std::uint32_t crc32Of(const void* data, std::uint32_t length);
