#pragma once
// A parse as the parser finds it: literals and matches by length and
// distance, before any code is chosen for them. The codes depend on the
// match history the decoder will have when it gets there, so they are fixed
// only once the chunks before are known (chunks are parsed apart, possibly
// on other threads).

#include <cstdint>
#include <vector>

#include "pack/lz_code.h"

namespace pack {

struct LzStep {
    std::uint32_t length = 0;  // 0: a literal
    std::uint32_t distance = 0;
};

using LzPath = std::vector<LzStep>;

// The codes of `path`, which starts at stream offset `begin`, with `history`
// moved on as the decoder will move it. A path parsed from an empty history
// is encodable in every history: the distances it takes from the ring are
// its own, and they sit in the same places of any ring.
std::vector<LzCode> codesOf(const LzPath& path, const std::uint8_t* data, std::size_t begin,
                            MatchHistory& history);

}  // namespace pack
