#pragma once
// The packed data of one entry as a stream of bits, most significant bit of
// each byte first, as the decoder reads it.
//
// Beside the bytes it keeps a model of the decoder's 8 KB input buffer: the
// decoder refills it at fixed thresholds, and whether its end-of-entry check
// reads a table set depends on what the last refill brought. The encoder
// calls checkpoint() wherever the decoder makes a refill test.

#include <cstdint>
#include <vector>

#include "format/input_buffer.h"

namespace pack {

// Refill thresholds of the decoder's three tests.
using rar20::kRefillBeforeCodeLength;
using rar20::kRefillBeforeTableHeader;
using rar20::kRefillInLoop;

struct InputBufferModel {
    std::uint64_t base = 0;            // stream offset of buffer index 0
    bool refilled = false;             // a later fill has happened
    std::uint64_t lastRefillBase = 0;  // base before the last later fill
    std::uint64_t lastRefillPos = 0;   // buffer position that triggered it
};

class BitSink {
public:
    void writeBits(std::uint32_t value, std::uint32_t count);  // count 0..32
    std::uint64_t bitPosition() const { return byteCount() * 8 + pendingBits_; }
    // The decoder's refill test at the current position.
    void checkpoint(std::uint32_t threshold);

    struct Mark {
        std::uint64_t bytes;  // counts the bytes already taken too
        std::uint64_t pending;
        std::uint32_t pendingBits;
        InputBufferModel model;
    };
    Mark mark() const { return {byteCount(), pending_, pendingBits_, model_}; }
    // Back to a mark made since the last takeBytes().
    void rewind(const Mark& m);

    // Whether the decoder's end-of-entry check, made at `at` (the position
    // right after the entry's last symbol), decodes another symbol when the
    // entry's packed data is `packedSize` bytes long.
    static bool endCheckReads(const Mark& at, std::uint64_t packedSize);

    // Hands over the whole bytes written so far, as many as make a
    // multiple of `multiple`; positions keep counting from the first byte.
    std::vector<std::uint8_t> takeBytes(std::size_t multiple);
    // The whole bytes held (not yet taken).
    std::size_t heldBytes() const { return bytes_.size(); }

    // Pads the last byte with zero bits and hands the bytes not yet taken
    // over.
    std::vector<std::uint8_t> finish();
    std::uint64_t byteCountRoundedUp() const { return byteCount() + (pendingBits_ ? 1 : 0); }

private:
    std::uint64_t byteCount() const { return taken_ + bytes_.size(); }

    std::uint64_t taken_ = 0;  // bytes handed over by takeBytes()
    std::vector<std::uint8_t> bytes_;
    std::uint64_t pending_ = 0;
    std::uint32_t pendingBits_ = 0;
    InputBufferModel model_;
};

}  // namespace pack
