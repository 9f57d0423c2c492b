#pragma once
// The multimedia predictor: per-channel adaptive prediction of the next
// byte from the channel's recent changes and the last change on any channel.

#include <cstdint>

// Turns a decoded residual (0 to 255) into the output byte of channel
// currentChannel and updates that channel's predictor.
std::uint8_t predictAudioByte(std::uint32_t symbol);
