#include "unpack/audio_predictor.h"

#include <cstdlib>

#include "unpack/unpack_state.h"

namespace {

constexpr int kWeightFloor = -16;  // a weight at or above it may still drop
constexpr int kWeightCeiling = 16; // a weight below it may still rise
}  // namespace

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

std::uint8_t predictAudioByte(std::uint32_t symbol)
{
    UnpackState& s = unpackState;
    return predictStep(s.audioChannels[s.currentChannel], s.channelDelta, symbol);
}
