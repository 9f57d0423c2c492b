/*
 * Carries the multimedia channel state between the decoder's own records and the working copies
 * that a run steps on. A run starts with begin, which either loads every channel or refuses, and
 * finishes with end, which writes them back. Between the two, steps leave their terms in columns,
 * and addRecorded turns those into error sums.
 */
#include "unpack/audio_predictor.h"

#include <cstdlib>
#include <cstring>

#include "unpack/bit_window.h"
#include "unpack/unpack_state.h"

namespace unpack {

bool AudioRun::begin(const UnpackState& s)
{
    const auto within = [](std::int32_t v, std::int32_t low, std::int32_t high) {
        return v >= low && v <= high;
    };
    if (!within(s.channelDelta, -128, 127))
        return false;
    // Checked for all channels before any is copied, so a refusal leaves the working copies as
    // they were. Second deltas are differences of two signed bytes, hence up to 127 + 128 = 255
    // either way.
    for (std::uint32_t i = 0; i < rar20::kMaxChannels; ++i) {
        const AudioChannel& a = s.audioChannels[i];
        if (!within(a.lastDelta, -128, 127) || !within(a.deltas[0], -128, 127) ||
            !within(a.deltas[1], -255, 255) || !within(a.deltas[2], -255, 255))
            return false;
    }
    for (std::uint32_t i = 0; i < rar20::kMaxChannels; ++i) {
        const AudioChannel& a = s.audioChannels[i];
        Channel& c = channels_[i];
        std::memcpy(c.sums, a.errorSums, sizeof c.sums);
        std::memcpy(c.weights, a.weights, sizeof c.weights);
        c.d1 = a.deltas[0];
        // A step at column i writes its D2 at i + 2, so slots 0 and 1 hold the history, older
        // value first.
        c.columns[Channel::kSecondDeltas] = static_cast<std::int16_t>(a.deltas[2]);
        c.columns[Channel::kSecondDeltas + 1] = static_cast<std::int16_t>(a.deltas[1]);
        c.lastD4 = a.deltas[3];
        c.lastDelta = a.lastDelta;
        c.byteCount = static_cast<std::uint32_t>(a.byteCount);
        c.lastByte = a.lastByte;
        c.table = &s.audioTables[i];
        // A record cleared to zeros has width 0 and reads as one of width 1:
        // both entries are 0.
        const std::uint32_t bits = c.table->quickBits != 0 ? c.table->quickBits : 1;
        c.quickShift = BitWindow::kWordBits - bits;
        c.column = c.columns;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(s.channelCount);
    // With two channels the ring runs 0, 1, 0; a count of zero must not reach the remainder.
    for (std::uint32_t i = 0; i < rar20::kMaxChannels; ++i)
        channels_[i].next = &channels_[count == 0 ? 0 : (i + 1) % count];
    return true;
}

void AudioRun::end(UnpackState& s)
{
    for (std::uint32_t i = 0; i < rar20::kMaxChannels; ++i) {
        Channel& c = channels_[i];
        addRecorded(c);
        AudioChannel& a = s.audioChannels[i];
        std::memcpy(a.errorSums, c.sums, sizeof c.sums);
        std::memcpy(a.weights, c.weights, sizeof c.weights);
        a.deltas[0] = c.d1;
        // addRecorded has started the columns anew: the history is the last step's.
        a.deltas[1] = c.columns[Channel::kSecondDeltas + 1];
        a.deltas[2] = c.columns[Channel::kSecondDeltas];
        a.deltas[3] = c.lastD4;
        a.lastDelta = c.lastDelta;
        a.byteCount = static_cast<std::int32_t>(c.byteCount);
        a.lastByte = c.lastByte;
    }
}

void AudioRun::addRecorded(Channel& c)
{
    const std::uint32_t n = c.recorded();
    if (n == 0)
        return;
    // The last step, n - 1, had its D4 in this slot; it must be read before the columns restart.
    c.lastD4 = c.columns[Channel::kSecondDeltas + n - 1];
    if (n == kAdaptEvery)
        addWindowSums(c.columns, c.sums);
    else
        addPartialWindowSums(c.columns, n, c.sums);
    restartColumns(c);
}

}  // namespace unpack
