#pragma once
// One LZ symbol with its extra fields, and the decoder's match history (the
// ring of four recent distances and the last match) that decides which codes
// a match can use. Every match stores its distance into the ring whichever
// code carries it, so the history moves the same way for all choices.

#include <cstdint>

#include "pack/lz_symbols.h"

namespace pack {

struct MatchHistory {
    std::uint32_t ring[4] = {0, 0, 0, 0};
    std::uint32_t index = 0;
    std::uint32_t lastDistance = 0;
    std::uint32_t lastLength = 0;

    // r = 0 is the newest.
    std::uint32_t recent(std::uint32_t r) const { return ring[(index - 1 - r) & 3]; }
    void record(std::uint32_t distance, std::uint32_t length)
    {
        ring[index & 3] = distance;
        ++index;
        lastDistance = distance;
        lastLength = length;
    }
};

struct LzCode {
    std::uint16_t main = 0;       // 0..297
    std::uint8_t second = 0;      // length slot (257-260) or distance slot (270-297)
    std::uint8_t extraBits1 = 0;  // length extra (257-260, 270-297) or short distance extra
    std::uint16_t extra1 = 0;
    std::uint8_t extraBits2 = 0;  // distance extra (270-297)
    std::uint32_t extra2 = 0;
};

inline LzCode literalCode(std::uint8_t value)
{
    LzCode c;
    c.main = value;
    return c;
}

// Whether any code can carry the match in this history.
bool matchEncodable(const MatchHistory& history, std::uint32_t distance, std::uint32_t length);

// The code for the match, by the fixed preference: repeat of the last match,
// then the newest recent distance that fits, then a short match, then a long
// one. The match must be encodable.
LzCode matchCode(const MatchHistory& history, std::uint32_t distance, std::uint32_t length);

// Which recent slot (0..3) a match on a recent distance can use, or -1.
int recentSlotFor(const MatchHistory& history, std::uint32_t distance, std::uint32_t length);

}  // namespace pack
