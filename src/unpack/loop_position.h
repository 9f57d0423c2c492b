#pragma once
// What the decoder's runs of symbols share: the loop's place, carried into
// and out of a run, and the limits every run works within (the LZ runs in
// fast_loop.cpp, the multimedia runs in audio_loop.cpp).

#include <cstdint>

#include "format/lz_alphabet.h"
#include "unpack/decode_loops.h"
#include "unpack/unpack_state.h"

namespace unpack {

// The loop's place, carried into and out of a run.
struct LoopPosition {
    std::uint32_t at;        // inputPos * 8 + inputBit
    std::uint32_t writePos;  // within the window
    std::int32_t remaining;  // unpackIo.remainingOutput
};

// The last bit position at which an iteration starts without a refill and
// without the used-up-input stop: inputPos at most kRefillInLoop and below
// inputEnd. Negative when no such position exists.
inline std::int32_t lastRunStart(const UnpackState& s)
{
    const std::int32_t lastPos = s.inputEnd - 1 < kRefillInLoop ? s.inputEnd - 1 : kRefillInLoop;
    return lastPos * 8 + 7;
}

// How many bytes a run may make after its first symbol and still start the
// next one: a flush is due at the top of an iteration once fewer than
// kFlushMargin bytes are free (all are free when nothing is unflushed, and
// writePos only moves away from flushedPos), and the loop ends once
// `remaining` falls below 0. Every byte takes one from both alike.
inline std::int32_t runBudget(const UnpackState& s, std::uint32_t writePos, std::int32_t remaining)
{
    const std::uint32_t flushed = s.flushedPos;
    const std::uint32_t free =
        flushed == writePos ? rar20::kWindowMask + 1 : (flushed - writePos) & rar20::kWindowMask;
    const std::int32_t room = static_cast<std::int32_t>(free - kFlushMargin);
    return remaining < room ? remaining : room;
}

}  // namespace unpack
