#pragma once
// The archive as one block of memory, and the one bounded read through which
// every header and packed byte of it is taken.

#include <cstdint>

struct ArchiveSource {
    const std::uint8_t* base;  // first archive byte; null when there is no archive
    std::uint32_t size;        // archive bytes at base; 0 when there is no archive
    std::uint32_t offset;      // read position from base
};

// Copies exactly `count` bytes from the read position and advances it, or
// copies nothing and returns 0: a read never comes back short.
std::uint32_t readSource(ArchiveSource& source, void* destination, std::uint32_t count);

// The `count` bytes at `offset`, in place, or null when they are not all in
// the source: for checks that look at bytes without moving the position.
const std::uint8_t* viewSource(const ArchiveSource& source, std::uint32_t offset,
                               std::uint32_t count);
