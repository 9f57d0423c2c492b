#pragma once
// Small generated inputs with sharp edges for the writer's round trips.

#include <cstdint>
#include <string>
#include <vector>

namespace writer_test {

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t size, std::uint32_t seed);
Bytes englishLikeText(std::size_t size, std::uint32_t seed);
Bytes repeated(std::size_t size, std::uint8_t value);
// 16-bit PCM WAV, `channels` 1 or 2: a mix of tones with a little noise.
Bytes pcmWave(std::size_t samples, int channels, std::uint32_t seed);
// Uncompressed 24-bit BMP with smooth gradients and soft noise.
Bytes bitmap24(int width, int height, std::uint32_t seed);
// Bytes that repeat with a period just under the window, so that matches
// reach back across the window's wrap.
Bytes longPeriodic(std::size_t size, std::size_t period, std::uint32_t seed);

Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace writer_test
