#pragma once
// Canonical Huffman decode tables built from lists of code lengths.

#include <cstdint>

#include "unpack/unpack_state.h"

// Builds `table` from `count` code lengths of 0 to 15 (taken modulo 16).
// Over-subscribed and incomplete sets are accepted as they come.
void buildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, std::uint32_t count);

// Consumes one code and returns its symbol.
std::uint32_t decodeSymbol(const DecodeTable& table);
