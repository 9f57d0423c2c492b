#pragma once
// The RAR 2.0 multimedia predictor's model: per channel, the next byte is
// predicted from the channel's last byte, its last four changes and the last
// change on any channel, with five weights that adapt every 32 bytes of the
// channel towards whichever change would have cut the error most. The
// decoder runs the model backward (byte = prediction - symbol), the writer
// forward (symbol = prediction - byte); both move the state with these
// functions, so the two cannot disagree. The decoder's fast loop computes
// the same steps its own way and is held to this model by tests.

#include <cstdint>

struct AudioChannel {
    std::int32_t weights[5];
    std::int32_t deltas[4];
    std::int32_t lastDelta;
    std::uint32_t errorSums[11];
    std::int32_t byteCount;
    std::int32_t lastByte;
};

namespace rar20 {

constexpr std::uint32_t kAdaptEvery = 32;  // bytes of a channel between adaptations

inline std::int32_t asSignedByte(std::uint32_t value)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

inline std::uint32_t absolute(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); }

// Moves the channel's history one step on and returns the byte the model
// predicts for it (0 to 255).
inline std::uint32_t predictByte(AudioChannel& c, std::int32_t channelDelta)
{
    const std::int32_t* k = c.weights;
    std::int32_t* d = c.deltas;
    c.byteCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.byteCount) + 1);
    d[3] = d[2];
    d[2] = d[1];
    d[1] = c.lastDelta - d[0];
    d[0] = c.lastDelta;
    // Wrapping 32-bit arithmetic, as the format defines it.
    const std::uint32_t sum =
        8u * static_cast<std::uint32_t>(c.lastByte) + static_cast<std::uint32_t>(k[0] * d[0]) +
        static_cast<std::uint32_t>(k[1] * d[1]) + static_cast<std::uint32_t>(k[2] * d[2]) +
        static_cast<std::uint32_t>(k[3] * d[3]) + static_cast<std::uint32_t>(k[4] * channelDelta);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 3) & 0xFF;
}

// The smallest of the 11 error sums (the lowest index on a tie) names the
// change: 0 none, 1 + 2j weight j down, 2 + 2j weight j up, within -17 to
// 16. The sums start again from zero.
void adaptWeights(std::uint32_t* sums, std::int32_t* weights);

constexpr std::int32_t kWeightFloor = -16;   // a weight at or above it may still drop
constexpr std::int32_t kWeightCeiling = 16;  // a weight below it may still rise

// The change that adaptWeights makes once it has found the smallest sum at
// index `best` (0 to 10), for callers that search the sums their own way.
inline void changeWeight(std::uint32_t best, std::int32_t* weights)
{
    // best 0 changes nothing: weight 0 then takes a step of 0. The step is
    // arithmetic, not selects, which the compiler would make branches again.
    const std::uint32_t index = (best - (best != 0)) / 2;
    const std::int32_t weight = weights[index];
    const auto down = static_cast<std::int32_t>(best & 1);
    const auto fall = static_cast<std::int32_t>(weight >= kWeightFloor);
    const auto rise = static_cast<std::int32_t>(weight < kWeightCeiling);
    const std::int32_t step = (rise - down * (rise + fall)) * static_cast<std::int32_t>(best != 0);
    weights[index] = weight + step;
}

// Records the step that predictByte began: `symbol` was coded and `byte`
// came out. Adds each candidate change's error, takes the new change, and
// adapts the weights every kAdaptEvery bytes of the channel.
inline void recordStep(AudioChannel& c, std::int32_t& channelDelta, std::uint32_t symbol,
                       std::uint32_t byte)
{
    const std::int32_t* d = c.deltas;
    const std::int32_t residual = asSignedByte(symbol) * 8;
    const std::int32_t cd = channelDelta;
    std::uint32_t* e = c.errorSums;
    e[0] += absolute(residual);
    e[1] += absolute(residual - d[0]);
    e[2] += absolute(residual + d[0]);
    e[3] += absolute(residual - d[1]);
    e[4] += absolute(residual + d[1]);
    e[5] += absolute(residual - d[2]);
    e[6] += absolute(residual + d[2]);
    e[7] += absolute(residual - d[3]);
    e[8] += absolute(residual + d[3]);
    e[9] += absolute(residual - cd);
    e[10] += absolute(residual + cd);

    const std::int32_t delta = asSignedByte(byte - static_cast<std::uint32_t>(c.lastByte));
    c.lastDelta = delta;
    channelDelta = delta;
    c.lastByte = static_cast<std::int32_t>(byte);
    if ((static_cast<std::uint32_t>(c.byteCount) % kAdaptEvery) == 0)
        adaptWeights(c.errorSums, c.weights);
}

}  // namespace rar20
