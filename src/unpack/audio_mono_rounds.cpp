// Multimedia bytes of one channel, for the vector forms of the rounds
// (audio_rounds.h) where an entry has a single channel: one byte a round,
// with the channel's state in locals instead of the record.
//
// With one channel, the channel delta is the channel's own last delta L,
// which is also its D1, so the prediction less 8 x the last byte is
//     (K1 + K2 + K5) L  +  (-K2 D1' + K3 D2' + K4 D3')
// with D1', D2' and D3' the terms of the step before. The second part is
// known a byte ahead; the serial chain from one byte to the next is a
// multiply, an add, a shift and a sign extension. Since 8 x the last byte
// is a multiple of 8 and nothing wraps within the weights' bounds below,
// the new delta is the sum shifted right by 3 less the residual, and the
// byte is the last byte plus the delta.
//
// Each step records its terms in the channel's columns as AudioRun::stepOn
// does, so that the sums and adaptations are the record's own.

#include "unpack/audio_rounds.h"
#include "unpack/decode_table.h"

namespace unpack {
namespace {

using Channel = AudioRun::Channel;

// The weights within which the sum cannot wrap: |K1..K4| x 255 x 4 and
// |K5| x 128 stay far below 2^31 (decoding keeps them within -17..16).
bool weightsInBounds(const Channel& c)
{
    for (int i = 0; i < 5; ++i)
        if (c.weights[i] < -(1 << 13) || c.weights[i] > (1 << 13))
            return false;
    return true;
}

// The channel's state between bytes, in locals; back into the record by
// store().
struct MonoState {
    std::int32_t last;          // L: the last delta, the next step's D1 and channel delta
    std::int32_t d1;            // D1 of the step before (the record's d1)
    std::int32_t d2;            // its D2: the next step's D3
    std::int32_t d3;            // its D3: the next step's D4
    std::uint32_t lastByte;     // 0 to 255
    std::int32_t lastAndFifth;  // K1 + K2 + K5
    std::int32_t k2;
    std::int32_t k3;
    std::int32_t k4;

    void load(const Channel& c)
    {
        last = c.lastDelta;
        d1 = c.d1;
        // D2 of the last step lies one past the next column in the D2 row,
        // its D3 at it (see AudioRun::Channel).
        d2 = c.column[Channel::kSecondDeltas + 1];
        d3 = c.column[Channel::kSecondDeltas];
        lastByte = static_cast<std::uint32_t>(c.lastByte);
        lastAndFifth = c.weights[0] + c.weights[1] + c.weights[4];
        k2 = c.weights[1];
        k3 = c.weights[2];
        k4 = c.weights[3];
    }

    void store(Channel& c) const
    {
        c.lastDelta = last;
        c.d1 = d1;
        c.lastByte = static_cast<std::int32_t>(lastByte);
    }
};

// A code longer than the quick table's width: rare, and out of the loop,
// whose registers are few on 32-bit x86.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
std::uint32_t
longCode(const DecodeTable& table, std::uint32_t bits)
{
    return decodePackedLong(table, bits);
}

// Up to `count` bytes (each code ending before lastAt: the caller keeps
// count x 15 bits of slack); fewer where the new-tables code comes, which
// is left unread. Returns the bytes made. One index serves the output and
// the columns.
inline std::uint32_t monoSegment(MonoState& m, Channel& c, BitWindow& in, std::uint8_t* out,
                                 std::uint32_t count)
{
    MonoState s = m;
    std::int16_t* const at = c.column;
    const std::uint16_t* const quick = c.table->quick;
    const std::uint32_t shift = c.quickShift;
    std::uint32_t i = 0;
    for (; i != count; ++i) {
        in.refillBelow(15);
        std::uint32_t entry = quick[in.peekTop(shift)];
        if (entry == 0)
            entry = longCode(*c.table, in.peek16());
        const std::uint32_t symbol = entry >> 4;
        if (symbol == rar20::kAudioNewTables)
            break;
        in.skip(entry & 15);
        const std::int32_t d1 = s.last;
        const std::int32_t d2 = s.last - s.d1;
        const std::int32_t ahead = -s.k2 * s.d1 + s.k3 * s.d2 + s.k4 * s.d3;
        const std::int32_t sum = ahead + s.lastAndFifth * d1;
        const std::int32_t delta = asSignedByte(static_cast<std::uint32_t>(sum >> 3) - symbol);
        const std::uint32_t byte = (s.lastByte + static_cast<std::uint32_t>(delta)) & 0xFF;
        out[i] = static_cast<std::uint8_t>(byte);

        at[i + Channel::kResiduals] = static_cast<std::int16_t>(asSignedByte(symbol) * 8);
        at[i + Channel::kFirstDeltas] = static_cast<std::int16_t>(d1);
        at[i + Channel::kSecondDeltas + 2] = static_cast<std::int16_t>(d2);
        at[i + Channel::kChannelDeltas] = static_cast<std::int16_t>(d1);

        s.d3 = s.d2;
        s.d2 = d2;
        s.d1 = d1;
        s.last = delta;
        s.lastByte = byte;
    }
    c.column = at + i;
    m = s;
    return i;
}

}  // namespace

std::uint32_t runMonoRounds(AudioRun& run, AudioRoundsRun& io)
{
    Channel& c = run.channel(0);
    if (io.channels != 1 || io.first != 0 || !weightsInBounds(c) || io.allowed < 2)
        return 0;
    AudioRun::settle(c);
    BitWindow in = *io.in;
    std::uint8_t* out = io.out;
    std::uint32_t made = 0;
    const std::uint32_t most = io.allowed - 1;
    // The first byte of a run may follow another channel's delta (after a
    // table set with more channels): it goes by the record's own step.
    if (io.channelDelta != c.lastDelta) {
        if (io.lastAt - static_cast<std::int32_t>(in.position()) < 15)
            return 0;
        in.refillBelow(15);
        const std::uint32_t entry = channelCode(c, in);
        if ((entry >> 4) == rar20::kAudioNewTables)
            return 0;
        in.skip(entry & 15);
        *out++ = AudioRun::stepOn(c, io.channelDelta, entry >> 4);
        made = 1;
        if (++c.byteCount % kAdaptEvery == 0)
            AudioRun::adapt(c);
    }
    MonoState m;
    m.load(c);
    std::uint32_t untilAdaptation = kAdaptEvery - c.byteCount % kAdaptEvery;
    std::uint32_t counted = made;  // bytes already in c.byteCount
    while (made < most) {
        const std::int32_t slack = io.lastAt - static_cast<std::int32_t>(in.position());
        if (slack < 15)
            break;
        std::uint32_t count = most - made;
        const std::uint32_t safe = static_cast<std::uint32_t>(slack) / 15;
        count = safe < count ? safe : count;
        count = untilAdaptation < count ? untilAdaptation : count;
        const std::uint32_t segment = monoSegment(m, c, in, out, count);
        out += segment;
        made += segment;
        untilAdaptation -= segment;
        if (untilAdaptation == 0) {
            m.store(c);
            AudioRun::adapt(c);
            m.load(c);
            untilAdaptation = kAdaptEvery;
        }
        if (segment < count)
            break;
    }
    m.store(c);
    c.byteCount += made - counted;
    AudioRun::settle(c);
    *io.in = in;
    io.out = out;
    io.channelDelta = m.last;
    return made;
}

}  // namespace unpack
