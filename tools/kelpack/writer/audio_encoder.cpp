/*
 * Predicts each byte of a channel from its last byte and weighted recent differences, and returns
 * prediction minus value modulo 256 as the symbol. Every call also updates running error sums, and
 * after each 32 bytes of a channel adapt uses them to move at most one weight by one. The channels
 * share channelDelta, the difference of the byte encoded last on whichever channel, so bytes must
 * be encoded in the order in which they are decoded.
 */
#include "audio_encoder.h"

#include <cstdlib>

namespace kelpack::writer {

namespace {

// Reads the low eight bits as two's complement, so 200 becomes -56.
std::int32_t asSignedByte(std::uint32_t value)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

void adapt(AudioChannelState& c)
{
    std::uint32_t best = 0;
    // The strict comparison lets the lower index win a tie, so weights stay put unless some change
    // would have done better.
    for (std::uint32_t i = 1; i < 11; ++i)
        if (c.errorSums[i] < c.errorSums[best])
            best = i;
    for (std::uint32_t& sum : c.errorSums)
        sum = 0;
    if (best == 0)
        return;
    // Sums 1 and 2 belong to weight 0, 3 and 4 to weight 1, and so on; the odd one votes for
    // lowering. A best of 7 gives (7 - 1) / 2 = 3 and lowers weights[3].
    std::int32_t& weight = c.weights[(best - 1) / 2];
    if (best & 1) {
        // Starting from zero, the two tests keep a weight within -17 to 16. The decoder must use
        // the same uneven limits or its predictions drift away.
        if (weight >= -16)
            --weight;
    } else if (weight < 16) {
        ++weight;
    }
}

}  // namespace

std::uint8_t AudioState::encode(std::uint32_t channel, std::uint8_t value)
{
    AudioChannelState& c = channels[channel];
    std::int32_t* k = c.weights;
    std::int32_t* d = c.deltas;
    ++c.byteCount;
    // Shift from the oldest entry down, and take the new d[1] before d[0] is replaced. With d[0] =
    // 5 and lastDelta = 8, d[1] becomes 3 and d[0] becomes 8.
    d[3] = d[2];
    d[2] = d[1];
    d[1] = c.lastDelta - d[0];
    d[0] = c.lastDelta;
    const std::uint32_t sum = 8u * static_cast<std::uint32_t>(c.lastByte) + static_cast<std::uint32_t>(k[0] * d[0]) +
                              static_cast<std::uint32_t>(k[1] * d[1]) + static_cast<std::uint32_t>(k[2] * d[2]) +
                              static_cast<std::uint32_t>(k[3] * d[3]) +
                              static_cast<std::uint32_t>(k[4] * channelDelta);
    // The sum is scaled by 8. With lastByte 100, k[0] = 4, d[0] = 6 and the other terms zero, it
    // is 824 and predicts 103; value 98 then gives symbol 5, and 103 - 5 restores it.
    const std::uint32_t predicted = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 3) & 0xFF;
    const std::uint32_t symbol = (predicted - value) & 0xFF;

    const std::int32_t r = asSignedByte(symbol) * 8;
    const std::int32_t cd = channelDelta;
    std::uint32_t* e = c.errorSums;
    // As r is the error times 8, r - d[0] is the error had weights[0] been one lower, and r + d[0]
    // had it been one higher. With r = 24 and d[0] = 10 the sums grow by 24, 14 and 34, favouring
    // a lower weight.
    e[0] += static_cast<std::uint32_t>(std::abs(r));
    e[1] += static_cast<std::uint32_t>(std::abs(r - d[0]));
    e[2] += static_cast<std::uint32_t>(std::abs(r + d[0]));
    e[3] += static_cast<std::uint32_t>(std::abs(r - d[1]));
    e[4] += static_cast<std::uint32_t>(std::abs(r + d[1]));
    e[5] += static_cast<std::uint32_t>(std::abs(r - d[2]));
    e[6] += static_cast<std::uint32_t>(std::abs(r + d[2]));
    e[7] += static_cast<std::uint32_t>(std::abs(r - d[3]));
    e[8] += static_cast<std::uint32_t>(std::abs(r + d[3]));
    e[9] += static_cast<std::uint32_t>(std::abs(r - cd));
    e[10] += static_cast<std::uint32_t>(std::abs(r + cd));

    const std::int32_t delta = asSignedByte(static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(c.lastByte));
    c.lastDelta = delta;
    // Replaced only now, because both the prediction and the last two error sums need the previous
    // value.
    channelDelta = delta;
    c.lastByte = value;
    if (c.byteCount % 32 == 0)
        adapt(c);
    return static_cast<std::uint8_t>(symbol);
}

}  // namespace kelpack::writer
