/*
 * Fills the shared input buffer afresh or behind a carried tail, keeping unpackState's position
 * and end marks in step.
 */
#include "unpack/bit_input.h"

#include <cstring>

#include "unpack/unpack_io.h"

UnpackState unpackState;
UnpackIo unpackIo;

void refillInput(bool first)
{
    using namespace rar20;
    UnpackState& s = unpackState;
    if (first) {
        const std::uint32_t read = unpackIo.readInput(s.inputBuffer, kInputBufferSize);
        s.inputTop = static_cast<std::int32_t>(read);
        s.inputEnd = s.inputTop;
        s.inputPos = 0;
        return;
    }

    const std::uint32_t keepFrom = kInputBufferSize - kCarriedBytes;
    std::memmove(s.inputBuffer, s.inputBuffer + keepFrom, kCarriedBytes);
    // Keeps inputPos on the same byte only if it already lay in the moved tail.
    s.inputPos &= kCarriedBytes - 1;
    const std::int32_t carriedValid = s.inputEnd - static_cast<std::int32_t>(keepFrom);

    const std::uint32_t read = unpackIo.readInput(s.inputBuffer + kCarriedBytes, keepFrom);
    if (read > 0) {
        s.inputTop = static_cast<std::int32_t>(read + kCarriedBytes);
        s.inputEnd = s.inputTop;
    } else {
        // With no new input, inputTop equals inputPos, so readTablesAtEnd returns without
        // decoding.
        s.inputTop = s.inputPos;
        s.inputEnd = carriedValid > 0 ? carriedValid : 0;
    }
}
