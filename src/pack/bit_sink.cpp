/*
 * Packs bits into bytes while replaying the decoder's buffer refills, so the end-of-entry check
 * can be predicted without decoding. Writing advances the byte position, and checkpoint() compares
 * it with the modelled buffer base. A mark captures bits and model together; rewind() restores
 * both, and endCheckReads() judges from a mark alone.
 */
#include "pack/bit_sink.h"

#include <algorithm>
#include <stdexcept>

namespace pack {

namespace {
constexpr std::uint64_t kBufferSize = rar20::kInputBufferSize;
constexpr std::uint64_t kCarried = rar20::kCarriedBytes;
constexpr std::uint64_t kLaterFill = kBufferSize - kCarried;
constexpr std::uint64_t kEndCheckBytes = 5;
}  // namespace

void BitSink::writeBits(std::uint32_t value, std::uint32_t count)
{
    if (count == 0)
        return;
    // A count of 32 skips the mask because shifting a 32-bit one by 32 is undefined.
    const std::uint64_t masked = count == 32 ? value : (value & ((1u << count) - 1));
    // At most 7 bits wait between calls, so 39 at most are held here.
    pending_ = (pending_ << count) | masked;
    pendingBits_ += count;
    while (pendingBits_ >= 8) {
        pendingBits_ -= 8;
        bytes_.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
    }
    pending_ &= (std::uint64_t{1} << pendingBits_) - 1;
}

void BitSink::checkpoint(std::uint32_t threshold)
{
    const std::uint64_t pos = byteCount() - model_.base;  // byte of the next bit
    if (pos > threshold) {
        model_.refilled = true;
        model_.lastRefillBase = model_.base;
        model_.lastRefillPos = pos;
        // The carried bytes stay in the buffer, so the base moves by less than its full size.
        model_.base += kLaterFill;
    }
}

void BitSink::rewind(const Mark& m)
{
    if (m.bytes < taken_)
        throw std::logic_error("bit sink: rewound past bytes already handed over");
    bytes_.resize(static_cast<std::size_t>(m.bytes - taken_));
    pending_ = m.pending;
    pendingBits_ = m.pendingBits;
    model_ = m.model;
}

bool BitSink::endCheckReads(const Mark& at, std::uint64_t packedSize)
{
    const InputBufferModel& m = at.model;
    const std::uint64_t pos = at.bytes - m.base;
    std::uint64_t inputTop;
    if (!m.refilled) {
        inputTop = std::min(packedSize, kBufferSize);
    } else {
        // Everything fetched before the last refill, capped by the entry's end; what remains
        // limits how much that refill brought.
        const std::uint64_t fetchedBefore = std::min(packedSize, m.lastRefillBase + kBufferSize);
        const std::uint64_t brought =
            std::min(packedSize, fetchedBefore + kLaterFill) - fetchedBefore;
        // A fill that brings nothing leaves the top at the rebased position.
        inputTop = brought > 0 ? brought + kCarried : m.lastRefillPos - kLaterFill;
    }
    return inputTop >= pos + kEndCheckBytes;
}

std::vector<std::uint8_t> BitSink::takeBytes(std::size_t multiple)
{
    // Rounds down: 10 bytes held with a multiple of 4 hand over 8 and keep 2. The multiple must
    // not be zero.
    const std::size_t count = bytes_.size() / multiple * multiple;
    std::vector<std::uint8_t> out(bytes_.begin(),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    taken_ += count;
    return out;
}

std::vector<std::uint8_t> BitSink::finish()
{
    if (pendingBits_ > 0)
        writeBits(0, 8 - pendingBits_);
    return std::move(bytes_);
}

}  // namespace pack
