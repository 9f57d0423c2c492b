#pragma once
// Multimedia bytes a round at a time: one byte of every channel in turn,
// the channels' state side by side in the lanes of vector registers.
//
// Within a round the channels do not wait for each other but for the
// channel delta: the four-term part of every channel's prediction (weights
// 1 to 4 times D1 to D4, plus 8 times the last byte) depends only on the
// channel's own history, which the round before it completed. So those
// parts are made for all channels together, and only the channel-delta term
// and the byte stay in the serial chain from one byte to the next. The
// eleven error sums go into 16-bit lanes per channel the same way, round by
// round, instead of being recorded and added up per window.
//
// A form runs whole rounds only, from the run's current channel on, and
// stops before any round that could end otherwise than the byte-wise loop
// would carry it: before the round with the new-tables code, before the
// byte or bit budget could run out within a round. The byte-wise loop then
// goes on from there on the same channel records, so that every stop and
// every state comes out as that loop alone makes them.

#include <cstdint>

#include "unpack/audio_predictor.h"
#include "unpack/bit_window.h"
#include "unpack/decode_table.h"

namespace unpack {

// The next code of channel `c` as decodePackedInline gives it: the symbol
// shifted left by 4 and the code length, its quick table indexed straight
// from the top of the register by the shift worked out when the run began.
inline std::uint32_t channelCode(const AudioRun::Channel& c, const BitWindow& in)
{
    const std::uint32_t entry = c.table->quick[in.peekTop(c.quickShift)];
    if (entry != 0)
        return entry;
    return decodePackedLong(*c.table, in.peek16());
}

// The bits a pair table looks at: two codes in one lookup. On 16-bit sound
// a low byte's code of about 8 bits and a high byte's of 3 or 4 often need
// more than 11; 12 bits take 16 KB a channel.
constexpr std::uint32_t kPairBits = 12;

// A pair table's entry: the first residual in bits 0 to 7, the second in
// bits 8 to 15 (so that the two come out side by side with one mask, or
// with none when they are shifted up), the two codes' bits in the top
// byte; 0 where the bits hold no pair.
constexpr std::uint32_t pairEntry(std::uint32_t length, std::uint32_t first, std::uint32_t second)
{
    return length << 24 | second << 8 | first;
}
constexpr std::uint32_t pairLength(std::uint32_t entry) { return entry >> 24; }
constexpr std::uint32_t pairFirst(std::uint32_t entry) { return entry & 0xFF; }
constexpr std::uint32_t pairSecond(std::uint32_t entry) { return (entry >> 8) & 0xFF; }

struct AudioRoundsRun {
    BitWindow* in;
    std::uint8_t* out;          // where the next byte goes; the rounds write forward from it
    std::uint32_t allowed;      // bytes the run may still make; the rounds leave at least 1
    std::int32_t lastAt;        // no code of a round may end past this bit position
    std::int32_t first;         // the channel of the next byte, lane 0 of every round
    std::int32_t channels;      // 1 to 4
    std::int32_t channelDelta;  // in and out
};

// Runs whole rounds on `run` (begun) and returns the bytes made. The channel
// records come out as the byte-wise steps leave them, with no step recorded
// since their sums were last added up.
using AudioRounds = std::uint32_t (*)(AudioRun& run, AudioRoundsRun& io);

struct AudioRoundsForm {
    const char* name;
    AudioRounds run;  // null: no rounds, the byte-wise loop makes every byte
};

// The forms this build can run on this processor: "bytewise" first, then
// the vector forms the processor has (chosen by cpuid where the build's
// target does not promise them).
int audioRoundsForms(const AudioRoundsForm** forms);

// The form the decoder uses: the last of audioRoundsForms() unless one was
// chosen (tests choose each in turn).
const AudioRoundsForm& chosenAudioRounds();
void chooseAudioRounds(const AudioRoundsForm& form);

// The rounds of one channel (audio_mono_rounds.cpp), one byte a round in
// scalar code, as the vector forms run them for an entry of one channel.
std::uint32_t runMonoRounds(AudioRun& run, AudioRoundsRun& io);

// The vector form in SSE2 (audio_rounds_sse2.cpp): null on a processor
// without SSE2 and in builds for other processors.
AudioRounds sse2AudioRounds();
// The same in AVX2 encodings, on 64-bit builds whose processor has AVX2 and BMI2.
AudioRounds avx2AudioRounds();

}  // namespace unpack
