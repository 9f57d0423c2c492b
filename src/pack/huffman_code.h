#pragma once
// Length-limited Huffman codes and the canonical code assignment the
// decoder's tables imply: shorter codes first, and within one length by
// ascending symbol number.
//
// The lengths are those of an optimal (Huffman) code, built in place on the
// sorted frequencies; only when that code is deeper than the limit are they
// built again by package-merge, which is optimal under the limit.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

constexpr std::uint32_t kMaxCodeLength = 15;

// Code lengths for the `count` frequencies into `lengths`; symbols of
// frequency 0 get length 0. A lone used symbol gets length 1. Allocates
// nothing for alphabets of up to kInPlaceAlphabet symbols.
constexpr std::size_t kInPlaceAlphabet = 320;
void buildCodeLengths(const std::uint32_t* frequencies, std::size_t count, std::uint8_t* lengths,
                      std::uint32_t limit = kMaxCodeLength);

std::vector<std::uint8_t> buildCodeLengths(const std::vector<std::uint32_t>& frequencies,
                                           std::uint32_t limit = kMaxCodeLength);

// Canonical codes for the lengths (the value to write, `length` bits wide).
void canonicalCodes(const std::uint8_t* lengths, std::size_t count, std::uint16_t* codes);
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);

// Bits the frequencies cost with these lengths.
std::uint64_t codedBits(const std::uint32_t* frequencies, const std::uint8_t* lengths,
                        std::size_t count);
std::uint64_t codedBits(const std::vector<std::uint32_t>& frequencies,
                        const std::vector<std::uint8_t>& lengths);

}  // namespace pack
