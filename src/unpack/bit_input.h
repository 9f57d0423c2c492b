/*
 * Peeks and skips bits at the position in unpackState; nothing here refills, so callers must run
 * refillInput before the three peeked bytes pass the buffer's end.
 */
#pragma once
// Most-significant-bit-first input over the refilled 8 KB buffer.

#include <cstdint>

#include "unpack/unpack_state.h"

void refillInput(bool first);

inline std::uint32_t peekBits()
{
    const UnpackState& s = unpackState;
    const std::uint8_t* p = s.inputBuffer + s.inputPos;
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    // With inputBit 3 the shift is 5, and the mask drops the three used bits.
    return (bits >> (8 - s.inputBit)) & 0xFFFF;
}

inline void skipBits(std::uint32_t count)
{
    UnpackState& s = unpackState;
    s.inputBit += static_cast<std::int32_t>(count);
    s.inputPos += s.inputBit >> 3;
    s.inputBit &= 7;
}

inline std::uint32_t readBits(std::uint32_t count)
{
    const std::uint32_t value = peekBits() >> (16 - count);
    skipBits(count);
    return value;
}
