#pragma once
// The decoder's two loops over the symbols of an entry: the plain one (each
// read through peekBits and skipBits, symbols by the limits, matches byte by
// byte) and the fast one. Both take the state of unpackState and
// unpackIo as unpackEntry leaves them and give the same bytes, counts and
// positions on every input.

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

void runPlainLoop();
void runFastLoop();
