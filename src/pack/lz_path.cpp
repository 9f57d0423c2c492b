/*
 * Replays a parsed path over the stream, turning each step into a code and moving the caller's
 * match history on, so that paths sharing one history must be converted in stream order.
 */
#include "pack/lz_path.h"

#include <stdexcept>

namespace pack {

std::vector<LzCode> codesOf(const LzPath& path, const std::uint8_t* data, std::size_t begin,
                            MatchHistory& history)
{
    std::vector<LzCode> codes;
    codes.reserve(path.size());
    std::size_t pos = begin;
    for (const LzStep& step : path) {
        if (step.length == 0) {
            codes.push_back(literalCode(data[pos]));
            ++pos;
        } else {
            if (!matchEncodable(history, step.distance, step.length))
                throw std::logic_error("LZ path: a match no code can carry");
            codes.push_back(matchCode(history, step.distance, step.length));
            // Recorded only after the code is chosen, which needs the history as it stood before
            // this match.
            history.record(step.distance, step.length);
            pos += step.length;
        }
    }
    return codes;
}

}  // namespace pack
