#include "format/audio_model.h"

namespace rar20 {

namespace {

std::uint32_t smallestSum(const std::uint32_t* sums)
{
    // Which sum is the smallest depends on the data alone, so a search by
    // branches misses about once an adaptation. Sums below 2^28 (a decoded
    // stream's sums over 32 bytes lie below 2^17) go as keys of the sum
    // and its index, whose smallest is the smallest sum at its lowest index;
    // the compiler takes their minimum by selects.
    std::uint32_t all = 0;
#pragma GCC unroll 11
    for (std::uint32_t i = 0; i < 11; ++i)
        all |= sums[i];
    if (all < (1u << 28)) {
        std::uint32_t key = sums[0] << 4;
#pragma GCC unroll 10
        for (std::uint32_t i = 1; i < 11; ++i) {
            const std::uint32_t next = sums[i] << 4 | i;
            key = next < key ? next : key;
        }
        return key & 15;
    }
    // The smallest value is carried along, not read back by its index: the
    // search is then a chain of compares, not of loads.
    std::uint32_t best = 0;
    std::uint32_t smallest = sums[0];
    for (std::uint32_t i = 1; i < 11; ++i) {
        if (sums[i] < smallest) {
            smallest = sums[i];
            best = i;
        }
    }
    return best;
}

}  // namespace

// Out of line on purpose: it runs once every 32 bytes of a channel, and
// kept out of the decoder's loop it leaves that loop's registers alone.
void adaptWeights(std::uint32_t* sums, std::int32_t* weights)
{
    const std::uint32_t best = smallestSum(sums);
    for (std::uint32_t i = 0; i < 11; ++i)
        sums[i] = 0;
    changeWeight(best, weights);
}

}  // namespace rar20
