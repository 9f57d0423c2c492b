#pragma once
// The decoder's input buffer is part of the format as written: where an
// entry's packed data ends, the decoder's end-of-entry test reads a table
// set or not depending on what its last refill brought. The writer models
// the same buffer (and the same three refill tests) to know what the
// decoder will see; both take the numbers from here.

#include <cstdint>

namespace rar20 {

constexpr std::uint32_t kInputBufferSize = 8192;
constexpr std::uint32_t kCarriedBytes = 32;  // kept from the end of the buffer across a refill

// A refill is due once the read position has passed these, tested at the
// top of every symbol, before a table set's header and before each code
// length.
constexpr std::uint32_t kRefillInLoop = 8162;
constexpr std::uint32_t kRefillBeforeTableHeader = 8167;
constexpr std::uint32_t kRefillBeforeCodeLength = 8187;

}  // namespace rar20
