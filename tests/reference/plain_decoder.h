#pragma once
// The decoder's plain form, which the product's fast form is held to: every
// read through peekBits and skipBits, every symbol found by the limits alone,
// every byte of a match copied on its own, the multimedia predictor stepped
// byte by byte on the channel records. It is written the way the format
// reads, not the way it runs fast; it never ships.

#include <cstdint>

#include "unpack/unpack_state.h"

namespace reference {

// Consumes one code and returns its symbol: a balanced search over the
// limits 1 to 14, 15 when all are passed.
std::uint32_t decodeSymbolPlain(const DecodeTable& table);

// Turns a decoded residual (0 to 255) into the output byte of channel
// currentChannel and moves that channel's predictor on.
std::uint8_t predictAudioByte(std::uint32_t symbol);

// The loop of steps over the entry unpackIo describes, as unpackEntry's
// fast loop does it.
void runPlainLoop();

// unpackEntry with the plain loop.
void unpackEntryPlain(std::uint8_t* window);

}  // namespace reference
