#pragma once
// Whether a chunk is smaller through the multimedia predictor than as LZ
// codes, and with how many channels.
//
// Running the predictor costs about as much as a fast parse, four times
// over for the four channel counts, and most chunks (programs, texts) are
// nowhere near: so each channel count is first judged by a cheap estimate,
// the entropy of the bytes' plain first- and second-order differences on
// its channels, and the predictor runs only where that estimate comes near
// the LZ size. The predictor adapts to the data but starts from the
// last-byte prediction that the first difference stands for, so it is
// seldom far worse than the estimate.

#include <cstddef>
#include <cstdint>

namespace pack {

struct MultimediaChoice {
    bool multimedia = false;
    std::uint32_t channels = 0;
};

// Decides for [begin, end) of `data` against `lzBits`, the chunk's size as
// LZ codes with a table set of its own. The trial starts from a fresh
// predictor on channel 0, so the choice depends on the chunk alone.
MultimediaChoice chooseMultimedia(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                  std::uint64_t lzBits);

// The estimate alone, in bits, for `channels` (1..4); for tests and tuning.
std::uint64_t differenceEstimateBits(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                     std::uint32_t channels);

}  // namespace pack
