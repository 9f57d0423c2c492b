#pragma once
// The decoder's loop over the symbols of an entry (fast_loop.cpp), and the
// frame of an entry around it. The tests hold the loop to a plain form of
// their own (tests/reference), run in the same frame: both take unpackState
// and unpackIo as the frame leaves them and must give the same bytes, counts
// and positions on every input.

#include <cstdint>

#include "format/input_buffer.h"
#include "format/lz_alphabet.h"

namespace unpack {
// format/input_buffer.h's threshold, signed like the input position.
constexpr std::int32_t kRefillInLoop = static_cast<std::int32_t>(rar20::kRefillInLoop);
// No symbol produces more than rar20::kMaxMatchLength bytes, so a flush is
// due once fewer than this many bytes are free before unflushed ones would
// be overwritten.
constexpr std::uint32_t kFlushMargin = rar20::kMaxMatchLength + 10;
}  // namespace unpack

void runFastLoop();

// unpackEntry with another loop: the set-up of the entry, `decodeLoop`
// while bytes are due, the end-of-entry tables and the last flush.
// unpackEntry passes runFastLoop.
void unpackEntryWith(std::uint8_t* window, void (*decodeLoop)());
