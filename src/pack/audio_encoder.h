#pragma once
// The multimedia predictor run forward (format/audio_model.h): the writer
// makes the decoder's prediction and sends the difference, then moves the
// state exactly as the decoder will on that difference.

#include <cstdint>

#include "format/audio_model.h"
#include "format/lz_alphabet.h"

namespace pack {

struct AudioState {
    AudioChannel channels[rar20::kMaxChannels] = {};
    std::int32_t channelDelta = 0;

    // The symbol that makes the decoder produce `value` on `channel`, with
    // the state moved on as the decoder moves it.
    std::uint8_t encode(std::uint32_t channel, std::uint8_t value);
};

}  // namespace pack
