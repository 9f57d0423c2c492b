#pragma once
// The multimedia predictor: per-channel adaptive prediction of the next
// byte from the channel's recent changes and the last change on any channel.

#include <cstdint>
#include <cstring>

#include "format/audio_model.h"
#include "unpack/audio_window_sums.h"
#include "unpack/unpack_state.h"

namespace unpack {
using rar20::absolute;
using rar20::asSignedByte;
using rar20::kAdaptEvery;
}  // namespace unpack

// One multimedia byte on channel record `c` and the shared last change
// `channelDelta`: the model run backward, inline for the decoder's loop.
inline std::uint8_t predictStep(AudioChannel& c, std::int32_t& channelDelta, std::uint32_t symbol)
{
    const std::uint32_t output = (rar20::predictByte(c, channelDelta) - symbol) & 0xFF;
    rar20::recordStep(c, channelDelta, symbol, output);
    return static_cast<std::uint8_t>(output);
}

namespace unpack {

// The predictor as the fast loop runs it, on copies of the four channel
// records held by the loop itself (so that stores into the window cannot
// force them out of registers and back). Each step gives the byte and state
// of predictStep. The eleven error sums are not added up byte by byte: each
// step records the residual and the terms it is compared with (D3 and D4
// are read back from the D2 of earlier steps), and the sums over those
// records are taken many columns at a time (audio_window_sums.h) when a
// channel adapts (every 32 of its bytes) and when the run ends (end() adds
// what was recorded since the last adaptation to the records' sums).
//
// The records fit 16-bit lanes: a residual times 8 lies in -1024..1016, the
// first delta and the channel delta in -128..127, the other deltas (one
// first delta less another) in -255..255, so every term is below 1280 in
// size and 32 of them below 2^16 (the record's own D4 leaves it without
// entering a term). begin() refuses channel records outside those ranges (a
// record set by hand, never one that decoding left); the caller then steps
// with predictStep.
class AudioRun {
public:
    struct Channel {
        // One column per step since the last adaptation: the residual times
        // 8, D1, D2 and the channel delta, each a row of `columns` starting
        // at the offsets below. D3 and D4 of a step are D2 of the two steps
        // before it, so they are not recorded apart: the D2 row holds D2 of
        // step k at [k + 2], and before column 0 the D2 of the two steps
        // before it, so that D3 lies at [k + 1] and D4 at [k]. `column` is
        // the next step's column (in the residual row); a step writes its
        // four terms at fixed distances from it.
        static constexpr std::uint32_t kResiduals = kResidualRow;
        static constexpr std::uint32_t kFirstDeltas = kFirstDeltaRow;
        static constexpr std::uint32_t kChannelDeltas = kChannelDeltaRow;
        static constexpr std::uint32_t kSecondDeltas = kSecondDeltaRow;
        static_assert(kWindowSteps == kAdaptEvery, "a window is the steps between adaptations");
        alignas(16) std::int16_t columns[kWindowTerms];
        std::int16_t* column;
        std::uint32_t recorded() const { return static_cast<std::uint32_t>(column - columns); }
        std::uint32_t sums[11];  // the record's sums when the run began
        std::int32_t weights[5];
        // The delta terms lie apart from each other: side by side, the
        // compiler gathers their stores into one vector store, whose packing
        // costs more than the stores.
        // D2 and D3 of the channel's last step are not kept here: they are
        // the last two entries of the D2 row (two stores a byte fewer).
        std::int32_t d1;
        std::int32_t lastDelta;
        std::int32_t lastByte;
        std::uint32_t byteCount;
        // D4 of the channel's last step (only the record needs it): set by
        // begin() and whenever the recorded columns are added up.
        std::int32_t lastD4;
        // Set by begin(): the channel's decode table and the channel that
        // comes after it; by the fast loop: its pair table (two codes at
        // once, this channel's and the next one's), or null.
        const DecodeTable* table;
        // The shift that takes the table's quick index, by its own width,
        // from the top of the loops' bit register (see channelCode).
        std::uint32_t quickShift;
        Channel* next;
        const std::uint32_t* pairs;
    };

    // Copies the channel records (false, copying nothing, for records out
    // of range) and links the first channelCount channels in a ring.
    bool begin(const UnpackState& s);
    void end(UnpackState& s);

    Channel& channel(std::int32_t index) { return channels_[index & 3]; }

    // The byte of channel `c` for the residual `symbol`, as predictStep
    // makes it, but for the byte count and the adaptation: the caller adds
    // the counts and calls adapt() where a count reaches a multiple of 32
    // (adaptations() tells where).
    static std::uint8_t stepOn(Channel& c, std::int32_t& channelDelta, std::uint32_t symbol)
    {
        std::int16_t* const at = c.column++;
        const std::int32_t d1 = c.lastDelta;
        const std::int32_t d2 = c.lastDelta - c.d1;
        const std::int32_t d3 = at[Channel::kSecondDeltas + 1];
        const std::int32_t d4 = at[Channel::kSecondDeltas];
        c.d1 = d1;
        const std::int32_t cd = channelDelta;
        const std::uint32_t lastByte = static_cast<std::uint32_t>(c.lastByte);
        // The channel delta is the one value each byte needs from the byte
        // just before it: its product is added last (the barrier keeps the
        // compiler from folding it in among the others), and the next delta
        // comes from the sum without going through the output byte, which
        // is the same modulo 256.
        std::uint32_t partial = 8u * lastByte + static_cast<std::uint32_t>(c.weights[0] * d1) +
                                static_cast<std::uint32_t>(c.weights[1] * d2) +
                                static_cast<std::uint32_t>(c.weights[2] * d3) +
                                static_cast<std::uint32_t>(c.weights[3] * d4);
#if defined(__GNUC__)
        __asm__("" : "+r"(partial));
#endif
        const std::uint32_t sum = partial + static_cast<std::uint32_t>(c.weights[4] * cd);
        const auto predicted = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 3);
        const std::int32_t delta = asSignedByte(predicted - (symbol + lastByte));
        const std::uint32_t output = (predicted - symbol) & 0xFF;

        at[Channel::kResiduals] = static_cast<std::int16_t>(asSignedByte(symbol) * 8);
        at[Channel::kFirstDeltas] = static_cast<std::int16_t>(d1);
        at[Channel::kSecondDeltas + 2] = static_cast<std::int16_t>(d2);
        at[Channel::kChannelDeltas] = static_cast<std::int16_t>(cd);

        c.lastDelta = delta;
        channelDelta = delta;
        c.lastByte = static_cast<std::int32_t>(output);
        return static_cast<std::uint8_t>(output);
    }

    // Where the channels adapt, from channel `first` on over `channels`
    // channels in turn: each channel every 32 of its own bytes, so every
    // 32 x channels bytes at the same places. at[i] is the byte (from 1)
    // after which channel who[i] adapts for the first time; the at[] rise.
    struct Schedule {
        std::uint32_t at[rar20::kMaxChannels];
        std::int32_t who[rar20::kMaxChannels];
        std::uint32_t period;
    };
    Schedule adaptations(std::int32_t first, std::int32_t channels) const
    {
        Schedule s{};
        s.period = kAdaptEvery * static_cast<std::uint32_t>(channels);
        std::int32_t index = first;
        for (std::int32_t j = 0; j < channels; ++j) {
            const std::uint32_t own =
                kAdaptEvery - channels_[index].byteCount % kAdaptEvery;  // 1 to 32
            std::uint32_t at = static_cast<std::uint32_t>(j) +
                               (own - 1) * static_cast<std::uint32_t>(channels) + 1;
            // Insertion in order: at most four.
            std::int32_t k = j;
            for (; k > 0 && s.at[k - 1] > at; --k) {
                s.at[k] = s.at[k - 1];
                s.who[k] = s.who[k - 1];
            }
            s.at[k] = at;
            s.who[k] = index;
            if (++index >= channels)
                index = 0;
        }
        return s;
    }

    // Adds the counts of `made` bytes made from channel `first` on, in turn.
    void countBytes(std::int32_t first, std::int32_t channels, std::uint32_t made)
    {
        std::int32_t index = first;
        for (std::int32_t j = 0; j < channels; ++j) {
            const std::uint32_t offset = static_cast<std::uint32_t>(j);
            if (made > offset)
                channels_[index].byteCount +=
                    (made - offset + static_cast<std::uint32_t>(channels) - 1) /
                    static_cast<std::uint32_t>(channels);
            if (++index >= channels)
                index = 0;
        }
    }

    // Every 32 bytes of a channel: the sums added up, the weight changed.
    static void adapt(Channel& c)
    {
        addRecorded(c);
        rar20::adaptWeights(c.sums, c.weights);
    }

    // Adds what the channel recorded to its sums: the columns are empty
    // afterwards and hold the history the next step reads (D2 of the last
    // step at kSecondDeltas + 1, D3 at kSecondDeltas; D4 in lastD4).
    static void settle(Channel& c) { addRecorded(c); }

private:
    // Adds the recorded terms' sums to c.sums and starts the columns anew.
    static void addRecorded(Channel& c);
    // The columns start anew after the current step; its D2 and D3 become
    // the history that the next steps read as D3 and D4.
    static void restartColumns(Channel& c)
    {
        std::int16_t* const row = c.columns + Channel::kSecondDeltas;
        const std::uint32_t n = c.recorded();
        row[0] = row[n];
        row[1] = row[n + 1];
        c.column = c.columns;
    }
    Channel channels_[rar20::kMaxChannels];
};

}  // namespace unpack
