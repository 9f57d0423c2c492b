/*
 * Sends each byte as its wrapped difference from the decoder's prediction: predicted 3, actual 5
 * gives 0xFE.
 */
#include "pack/audio_encoder.h"

namespace pack {

std::uint8_t AudioState::encode(std::uint32_t channel, std::uint8_t value)
{
    AudioChannel& c = channels[channel];
    const std::uint32_t symbol = (rar20::predictByte(c, channelDelta) - value) & 0xFF;
    rar20::recordStep(c, channelDelta, symbol, value);
    return static_cast<std::uint8_t>(symbol);
}

}  // namespace pack
