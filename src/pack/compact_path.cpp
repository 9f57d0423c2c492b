/*
 * Stores a parse as a byte string whose leading bits tell literal runs from matches of two, three
 * or four bytes. Literals are counted until a match or the path's end flushes them as runs.
 */
#include "pack/compact_path.h"

#include <stdexcept>

#include "pack/lz_symbols.h"

namespace pack {

namespace {

// A run byte holds the count less one, with the top bit clear: 300 literals become 0x7F, 0x7F,
// 0x2B.
void putLiterals(std::vector<std::uint8_t>& out, std::uint32_t count)
{
    for (; count > 128; count -= 128)
        out.push_back(0x7F);
    if (count != 0)
        out.push_back(static_cast<std::uint8_t>(count - 1));
}

void putMatch(std::vector<std::uint8_t>& out, std::uint32_t length, std::uint32_t distance)
{
    if (length < 2 || length > kMaxMatchLength || distance == 0 || distance > kMaxDistance)
        throw std::logic_error("compact path: a match out of the format's range");
    const std::uint32_t d = distance - 1;
    // Length 10 at distance 5 gives 0x88, 0x04.
    if (length <= 65 && distance <= 256) {
        out.push_back(static_cast<std::uint8_t>(0x80 | (length - 2)));
        out.push_back(static_cast<std::uint8_t>(d));
    } else if (length <= 4) {
        // Three bytes would exceed the two stream bytes covered, breaking the reserved bound.
        if (length == 2)
            throw std::logic_error("compact path: a match of 2 beyond distance 256");
        // Length 3 at distance 300 gives 0xC0, 0x01, 0x2B.
        out.push_back(static_cast<std::uint8_t>(0xC0 | ((length - 3) << 4) | (d >> 16)));
        out.push_back(static_cast<std::uint8_t>(d >> 8));
        out.push_back(static_cast<std::uint8_t>(d));
    } else {
        // The distance less one fills the low 20 bits, the length the nine above.
        const std::uint32_t v = 0xE0000000u | ((length - 2) << 20) | d;
        out.push_back(static_cast<std::uint8_t>(v >> 24));
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
}

}  // namespace

CompactPath::CompactPath(const LzPath& path, std::size_t streamBytes)
{
    // Never more than the stream bytes covered, so one allocation suffices.
    bytes_.reserve(streamBytes);
    std::uint32_t literals = 0;
    for (const LzStep& step : path) {
        if (step.length == 0) {
            ++literals;
            continue;
        }
        putLiterals(bytes_, literals);
        literals = 0;
        putMatch(bytes_, step.length, step.distance);
    }
    putLiterals(bytes_, literals);
    bytes_.shrink_to_fit();
}

}  // namespace pack
