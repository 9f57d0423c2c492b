#pragma once
// The decoder's input and output for one entry, as whoever feeds it (the
// archive reader) sets them up: the decoder knows nothing of archives.
// Packed bytes come in through `readInput`; the decoded bytes of a wanted
// entry go out through `writeOutput`, as each flush of the window gives them.

#include <cstdint>

struct UnpackIo {
    // Up to `count` packed bytes of the entry into `destination`, which has
    // room for `count` rounded up to a multiple of 16. Returns the bytes
    // delivered; 0 once the entry's packed data is used up.
    std::uint32_t (*readInput)(std::uint8_t* destination, std::uint32_t count);
    // The window's unflushed run, in one piece or two (it may wrap round the
    // window's end). Returns false, taking nothing, when the two together
    // would pass the entry's size: the decoder then ends the entry.
    bool (*writeOutput)(const std::uint8_t* first, std::uint32_t firstCount,
                        const std::uint8_t* second, std::uint32_t secondCount);
    bool solid;   // the entry continues the decoder state of the one before
    bool wanted;  // its bytes go to writeOutput; else they are only decoded
    // Bytes still due: set to the entry's size before the entry, counted
    // down by the decoder; below zero once the entry is done, or has failed
    // (its input used up, or more output than the entry holds).
    std::int32_t remainingOutput;
};

// The one entry being decoded.
extern UnpackIo unpackIo;
