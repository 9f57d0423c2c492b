#pragma once
// The multimedia predictor run forward: the decoder predicts each byte of a
// channel from the channel's recent bytes and adapts its weights; the writer
// makes the same prediction and sends the difference, then updates the
// state exactly as the decoder will on that difference.

#include <cstdint>

namespace kelpack::writer {

struct AudioChannelState {
    std::int32_t weights[5] = {};
    std::int32_t deltas[4] = {};
    std::int32_t lastDelta = 0;
    std::uint32_t errorSums[11] = {};
    std::uint32_t byteCount = 0;
    std::int32_t lastByte = 0;
};

struct AudioState {
    AudioChannelState channels[4];
    std::int32_t channelDelta = 0;

    // The symbol that makes the decoder produce `value` on `channel`, with
    // the state moved on as the decoder moves it.
    std::uint8_t encode(std::uint32_t channel, std::uint8_t value);
};

}  // namespace kelpack::writer
