#include "pack/huffman_code.h"

#include <algorithm>
#include <numeric>

namespace pack {

namespace {

struct Item {
    std::uint64_t weight;
    std::int32_t symbol;  // >= 0 for a leaf
    std::int32_t left;    // packages: indices of the two items merged
    std::int32_t right;
};

void countLeaves(const std::vector<Item>& items, std::int32_t index,
                 std::vector<std::uint8_t>& lengths)
{
    // Iterative walk: package trees are at most `limit` deep but wide.
    std::vector<std::int32_t> stack{index};
    while (!stack.empty()) {
        const Item& item = items[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        if (item.symbol >= 0) {
            ++lengths[static_cast<std::size_t>(item.symbol)];
        } else {
            stack.push_back(item.left);
            stack.push_back(item.right);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> buildCodeLengths(const std::vector<std::uint32_t>& frequencies,
                                           std::uint32_t limit)
{
    std::vector<std::uint8_t> lengths(frequencies.size(), 0);
    std::vector<std::int32_t> used;
    for (std::size_t s = 0; s < frequencies.size(); ++s)
        if (frequencies[s] > 0)
            used.push_back(static_cast<std::int32_t>(s));
    if (used.empty())
        return lengths;
    if (used.size() == 1) {
        lengths[static_cast<std::size_t>(used[0])] = 1;
        return lengths;
    }
    std::stable_sort(used.begin(), used.end(), [&](std::int32_t a, std::int32_t b) {
        return frequencies[static_cast<std::size_t>(a)] < frequencies[static_cast<std::size_t>(b)];
    });

    // Package-merge: the leaves, then limit - 1 rounds of pairing the list
    // and merging the pairs back among the leaves.
    std::vector<Item> items;
    items.reserve(used.size() * 2 * limit);
    std::vector<std::int32_t> leaves;
    for (std::int32_t s : used) {
        leaves.push_back(static_cast<std::int32_t>(items.size()));
        items.push_back({frequencies[static_cast<std::size_t>(s)], s, -1, -1});
    }
    std::vector<std::int32_t> list = leaves;
    for (std::uint32_t round = 1; round < limit; ++round) {
        std::vector<std::int32_t> packages;
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
            const std::uint64_t w = items[static_cast<std::size_t>(list[i])].weight +
                                    items[static_cast<std::size_t>(list[i + 1])].weight;
            packages.push_back(static_cast<std::int32_t>(items.size()));
            items.push_back({w, -1, list[i], list[i + 1]});
        }
        std::vector<std::int32_t> merged;
        merged.reserve(leaves.size() + packages.size());
        std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(),
                   std::back_inserter(merged), [&](std::int32_t a, std::int32_t b) {
                       return items[static_cast<std::size_t>(a)].weight <
                              items[static_cast<std::size_t>(b)].weight;
                   });
        list.swap(merged);
    }
    const std::size_t take = 2 * used.size() - 2;
    for (std::size_t i = 0; i < take && i < list.size(); ++i)
        countLeaves(items, list[i], lengths);
    return lengths;
}

std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::uint32_t count[kMaxCodeLength + 1] = {};
    for (std::uint8_t l : lengths)
        ++count[l];
    count[0] = 0;
    std::uint32_t next[kMaxCodeLength + 2] = {};
    std::uint32_t code = 0;
    for (std::uint32_t l = 1; l <= kMaxCodeLength; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0)
            codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
    return codes;
}

std::uint64_t codedBits(const std::vector<std::uint32_t>& frequencies,
                        const std::vector<std::uint8_t>& lengths)
{
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < frequencies.size(); ++s)
        bits += std::uint64_t{frequencies[s]} * lengths[s];
    return bits;
}

}  // namespace pack
