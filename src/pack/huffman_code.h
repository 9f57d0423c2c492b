#pragma once
// Length-limited Huffman codes (package-merge, optimal for the limit) and the
// canonical code assignment the decoder's tables imply: shorter codes first,
// and within one length by ascending symbol number.

#include <cstdint>
#include <vector>

namespace pack {

constexpr std::uint32_t kMaxCodeLength = 15;

// Code lengths for the frequencies; symbols of frequency 0 get length 0. A
// lone used symbol gets length 1.
std::vector<std::uint8_t> buildCodeLengths(const std::vector<std::uint32_t>& frequencies,
                                           std::uint32_t limit = kMaxCodeLength);

// Canonical codes for the lengths (the value to write, `length` bits wide).
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);

// Bits the frequencies cost with these lengths.
std::uint64_t codedBits(const std::vector<std::uint32_t>& frequencies,
                        const std::vector<std::uint8_t>& lengths);

}  // namespace pack
