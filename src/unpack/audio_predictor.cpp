#include "unpack/audio_predictor.h"

#include <cstdlib>

#include "unpack/unpack_state.h"

namespace {

constexpr int kWeightFloor = -16;  // a weight at or above it may still drop
constexpr int kWeightCeiling = 16; // a weight below it may still rise
constexpr int kAdaptEvery = 32;

std::int32_t asSignedByte(std::uint32_t value)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

void adaptWeights(AudioChannel& c)
{
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < 11; ++i) {
        if (c.errorSums[i] < c.errorSums[best])
            best = i;
    }
    for (std::uint32_t& sum : c.errorSums)
        sum = 0;
    if (best == 0)
        return;
    std::int32_t& weight = c.weights[(best - 1) / 2];
    const bool down = (best & 1) != 0;
    if (down) {
        if (weight >= kWeightFloor)
            --weight;
    } else if (weight < kWeightCeiling) {
        ++weight;
    }
}

}  // namespace

std::uint8_t predictAudioByte(std::uint32_t symbol)
{
    UnpackState& s = unpackState;
    AudioChannel& c = s.audioChannels[s.currentChannel];
    std::int32_t* k = c.weights;
    std::int32_t* d = c.deltas;

    c.byteCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.byteCount) + 1);
    d[3] = d[2];
    d[2] = d[1];
    d[1] = c.lastDelta - d[0];
    d[0] = c.lastDelta;

    // Wrapping 32-bit arithmetic, as the format defines it.
    const std::uint32_t sum = 8u * static_cast<std::uint32_t>(c.lastByte) +
                              static_cast<std::uint32_t>(k[0] * d[0]) +
                              static_cast<std::uint32_t>(k[1] * d[1]) +
                              static_cast<std::uint32_t>(k[2] * d[2]) +
                              static_cast<std::uint32_t>(k[3] * d[3]) +
                              static_cast<std::uint32_t>(k[4] * s.channelDelta);
    const std::uint32_t predicted = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 3) & 0xFF;
    const std::uint32_t output = (predicted - symbol) & 0xFF;

    const std::int32_t residual = asSignedByte(symbol) * 8;
    const std::int32_t cd = s.channelDelta;
    std::uint32_t* e = c.errorSums;
    e[0] += static_cast<std::uint32_t>(std::abs(residual));
    e[1] += static_cast<std::uint32_t>(std::abs(residual - d[0]));
    e[2] += static_cast<std::uint32_t>(std::abs(residual + d[0]));
    e[3] += static_cast<std::uint32_t>(std::abs(residual - d[1]));
    e[4] += static_cast<std::uint32_t>(std::abs(residual + d[1]));
    e[5] += static_cast<std::uint32_t>(std::abs(residual - d[2]));
    e[6] += static_cast<std::uint32_t>(std::abs(residual + d[2]));
    e[7] += static_cast<std::uint32_t>(std::abs(residual - d[3]));
    e[8] += static_cast<std::uint32_t>(std::abs(residual + d[3]));
    e[9] += static_cast<std::uint32_t>(std::abs(residual - cd));
    e[10] += static_cast<std::uint32_t>(std::abs(residual + cd));

    const std::int32_t delta = asSignedByte(output - static_cast<std::uint32_t>(c.lastByte));
    c.lastDelta = delta;
    s.channelDelta = delta;
    c.lastByte = static_cast<std::int32_t>(output);

    if ((static_cast<std::uint32_t>(c.byteCount) % kAdaptEvery) == 0)
        adaptWeights(c);
    return static_cast<std::uint8_t>(output);
}
