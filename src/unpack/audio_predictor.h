#pragma once
// The multimedia predictor: per-channel adaptive prediction of the next
// byte from the channel's recent changes and the last change on any channel.

#include <cstdint>

#include "unpack/unpack_state.h"

// Turns a decoded residual (0 to 255) into the output byte of channel
// currentChannel and updates that channel's predictor.
std::uint8_t predictAudioByte(std::uint32_t symbol);

// Every 32 bytes of a channel: the weight change with the smallest error
// sum, and the sums cleared.
void adaptWeights(AudioChannel& c);

namespace unpack {
constexpr int kAdaptEvery = 32;

inline std::int32_t asSignedByte(std::uint32_t value)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

inline std::uint32_t absolute(std::int32_t v)
{
    return static_cast<std::uint32_t>(v < 0 ? -v : v);
}
}  // namespace unpack

// predictAudioByte's work on channel record `c` and the shared last change
// `channelDelta`, inline for the decoder's loop.
inline std::uint8_t predictStep(AudioChannel& c, std::int32_t& channelDelta, std::uint32_t symbol)
{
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
                              static_cast<std::uint32_t>(k[4] * channelDelta);
    const std::uint32_t predicted = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 3) & 0xFF;
    const std::uint32_t output = (predicted - symbol) & 0xFF;

    const std::int32_t residual = unpack::asSignedByte(symbol) * 8;
    const std::int32_t cd = channelDelta;
    std::uint32_t* e = c.errorSums;
    e[0] += unpack::absolute(residual);
    e[1] += unpack::absolute(residual - d[0]);
    e[2] += unpack::absolute(residual + d[0]);
    e[3] += unpack::absolute(residual - d[1]);
    e[4] += unpack::absolute(residual + d[1]);
    e[5] += unpack::absolute(residual - d[2]);
    e[6] += unpack::absolute(residual + d[2]);
    e[7] += unpack::absolute(residual - d[3]);
    e[8] += unpack::absolute(residual + d[3]);
    e[9] += unpack::absolute(residual - cd);
    e[10] += unpack::absolute(residual + cd);

    const std::int32_t delta = unpack::asSignedByte(output - static_cast<std::uint32_t>(c.lastByte));
    c.lastDelta = delta;
    channelDelta = delta;
    c.lastByte = static_cast<std::int32_t>(output);

    if ((static_cast<std::uint32_t>(c.byteCount) % unpack::kAdaptEvery) == 0)
        adaptWeights(c);
    return static_cast<std::uint8_t>(output);
}
