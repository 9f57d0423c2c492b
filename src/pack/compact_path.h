#pragma once
// A parse held compactly while it waits: for its turn to get codes (the
// chunks before it are still being planned) and then for its block's table
// set to become final (up to BlockGrouper::kMaxBlockBytes of the stream).
// Literals are not stored (the stream holds them), only how many come in a
// row, and a match takes two to four bytes by how far and how long it is:
//
//   0nnnnnnn                              n + 1 literals (1..128)
//   10LLLLLL dddddddd                     length L + 2 (2..65), distance d + 1 (1..256)
//   110Ldddd dddddddd dddddddd            length L + 3 (3..4), distance d + 1 (1..2^20)
//   111LLLLL LLLLdddd dddddddd dddddddd   length L + 2 (2..260), distance d + 1
//
// Every form takes at most one byte for each byte of the stream it covers
// (a lone literal one, a match of 2 two bytes, of 3 or 4 three, of 5 and
// more four): a block's parse never holds more bytes than the block has. A
// match of 2 beyond a distance of 256 has no code in any history (no
// recent slot or long match takes 2 there, and so no last match is one),
// so it cannot come here.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pack/lz_path.h"

namespace pack {

class CompactPath {
public:
    CompactPath() = default;
    // `streamBytes`: how much of the stream the path covers, an upper bound
    // for the bytes it takes.
    CompactPath(const LzPath& path, std::size_t streamBytes);

    bool empty() const { return bytes_.empty(); }
    std::size_t byteCount() const { return bytes_.size(); }

    // One item: a run of literals (literals > 0) or a match.
    struct Item {
        std::uint32_t literals = 0;
        std::uint32_t length = 0;
        std::uint32_t distance = 0;
    };

    class Reader {
    public:
        explicit Reader(const CompactPath& path)
            : at_(path.bytes_.data()), end_(path.bytes_.data() + path.bytes_.size())
        {}
        bool next(Item& item)
        {
            if (at_ == end_)
                return false;
            const std::uint32_t b = *at_++;
            item = {};
            if (b < 0x80) {
                item.literals = b + 1;
            } else if (b < 0xC0) {
                item.length = (b & 0x3F) + 2;
                item.distance = std::uint32_t{*at_++} + 1;
            } else if (b < 0xE0) {
                item.length = ((b >> 4) & 1) + 3;
                item.distance = (((b & 0x0F) << 16) | (std::uint32_t{at_[0]} << 8) | at_[1]) + 1;
                at_ += 2;
            } else {
                const std::uint32_t v = (b << 24) | (std::uint32_t{at_[0]} << 16) |
                                        (std::uint32_t{at_[1]} << 8) | at_[2];
                at_ += 3;
                item.length = ((v >> 20) & 0x1FF) + 2;
                item.distance = (v & 0xFFFFF) + 1;
            }
            return true;
        }

    private:
        const std::uint8_t* at_;
        const std::uint8_t* end_;
    };

private:
    std::vector<std::uint8_t> bytes_;
};

// Calls onCode(code, position) for each code of `path`, which starts at
// stream offset `begin`, with `history` moved on as the decoder moves it:
// what codesOf gives, one code at a time.
template <class OnCode>
void forEachCode(const CompactPath& path, const std::uint8_t* data, std::size_t begin,
                 MatchHistory& history, OnCode&& onCode)
{
    CompactPath::Reader reader(path);
    CompactPath::Item item;
    std::size_t pos = begin;
    while (reader.next(item)) {
        if (item.literals != 0) {
            for (std::uint32_t k = 0; k < item.literals; ++k, ++pos)
                onCode(literalCode(data[pos]));
            continue;
        }
        if (!matchEncodable(history, item.distance, item.length))
            throw std::logic_error("LZ path: a match no code can carry");
        onCode(matchCode(history, item.distance, item.length));
        history.record(item.distance, item.length);
        pos += item.length;
    }
}

}  // namespace pack
