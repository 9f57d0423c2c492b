#pragma once
// The decoder's two loops over the symbols of an entry: the plain one (each
// read through peekBits and skipBits, symbols by the limits, matches byte by
// byte) and the fast one. Both take the state of unpackState and
// readerState as unpackEntry leaves it and give the same bytes, counts and
// positions on every input.

#include <cstdint>

namespace unpack {
// A refill is due at the top of an iteration once inputPos passes this.
constexpr std::int32_t kRefillInLoop = 8162;
// No symbol produces more than 260 bytes, so a flush is due once fewer than
// this many bytes are free before unflushed ones would be overwritten.
constexpr std::uint32_t kFlushMargin = 270;
}  // namespace unpack

void runPlainLoop();
void runFastLoop();
