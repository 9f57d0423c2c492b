#include "pack/huffman_code.h"

#include <algorithm>
#include <iterator>

namespace pack {

namespace {

// ---- Package-merge, for the rare code that passes the limit ---------------

struct Item {
    std::uint64_t weight;
    std::int32_t symbol;  // >= 0 for a leaf
    std::int32_t left;    // packages: indices of the two items merged
    std::int32_t right;
};

void countLeaves(const std::vector<Item>& items, std::int32_t index, std::uint8_t* lengths)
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

// `sorted`: the used symbols by ascending frequency (two or more).
void packageMerge(const std::uint32_t* frequencies, const std::uint16_t* sorted, std::size_t used,
                  std::uint8_t* lengths, std::uint32_t limit)
{
    // The leaves, then limit - 1 rounds of pairing the list and merging the
    // pairs back among the leaves.
    std::vector<Item> items;
    items.reserve(used * 2 * limit);
    std::vector<std::int32_t> leaves;
    for (std::size_t i = 0; i < used; ++i) {
        leaves.push_back(static_cast<std::int32_t>(items.size()));
        items.push_back({frequencies[sorted[i]], sorted[i], -1, -1});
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
    for (std::size_t i = 0; i < used; ++i)
        lengths[sorted[i]] = 0;
    const std::size_t take = 2 * used - 2;
    for (std::size_t i = 0; i < take && i < list.size(); ++i)
        countLeaves(items, list[i], lengths);
}

// ---- Huffman in place (Moffat and Katajainen) -----------------------------

// `a` holds the weights in ascending order and comes back holding each
// one's code length. Three passes over the one array: pair the two
// lightest items into parents (the array doubles as the queue of parents),
// set each parent's depth from its own parent's, and hand the depths to
// the leaves from the deepest level up.
void huffmanInPlace(std::uint64_t* a, std::size_t n)
{
    a[0] += a[1];
    std::size_t root = 0;
    std::size_t leaf = 2;
    for (std::size_t next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = next;
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = next;
        } else {
            a[next] += a[leaf++];
        }
    }
    a[n - 2] = 0;
    for (std::size_t next = n - 2; next-- > 0;)
        a[next] = a[a[next]] + 1;
    std::int64_t available = 1;
    std::int64_t usedAtDepth = 0;
    std::uint64_t depth = 0;
    std::int64_t parent = static_cast<std::int64_t>(n) - 2;
    std::int64_t next = static_cast<std::int64_t>(n) - 1;
    while (available > 0) {
        while (parent >= 0 && a[parent] == depth) {
            ++usedAtDepth;
            --parent;
        }
        while (available > usedAtDepth) {
            a[next--] = depth;
            --available;
        }
        available = 2 * usedAtDepth;
        ++depth;
        usedAtDepth = 0;
    }
}

void buildWith(const std::uint32_t* frequencies, std::size_t count, std::uint8_t* lengths,
               std::uint32_t limit, std::uint64_t* keys, std::uint16_t* sorted)
{
    std::size_t used = 0;
    for (std::size_t s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (frequencies[s] != 0)
            keys[used++] = std::uint64_t{frequencies[s]} << 16 | s;
    }
    if (used == 0)
        return;
    if (used == 1) {
        lengths[keys[0] & 0xFFFF] = 1;
        return;
    }
    // By frequency, and by symbol among equals, so the result is the same
    // on every run.
    std::sort(keys, keys + used);
    for (std::size_t i = 0; i < used; ++i) {
        sorted[i] = static_cast<std::uint16_t>(keys[i] & 0xFFFF);
        keys[i] >>= 16;
    }
    huffmanInPlace(keys, used);
    // The lightest symbol has the longest code.
    if (keys[0] > limit) {
        packageMerge(frequencies, sorted, used, lengths, limit);
        return;
    }
    for (std::size_t i = 0; i < used; ++i)
        lengths[sorted[i]] = static_cast<std::uint8_t>(keys[i]);
}

}  // namespace

void buildCodeLengths(const std::uint32_t* frequencies, std::size_t count, std::uint8_t* lengths,
                      std::uint32_t limit)
{
    if (count <= kInPlaceAlphabet) {
        std::uint64_t keys[kInPlaceAlphabet];
        std::uint16_t sorted[kInPlaceAlphabet];
        buildWith(frequencies, count, lengths, limit, keys, sorted);
        return;
    }
    std::vector<std::uint64_t> keys(count);
    std::vector<std::uint16_t> sorted(count);
    buildWith(frequencies, count, lengths, limit, keys.data(), sorted.data());
}

std::vector<std::uint8_t> buildCodeLengths(const std::vector<std::uint32_t>& frequencies,
                                           std::uint32_t limit)
{
    std::vector<std::uint8_t> lengths(frequencies.size(), 0);
    buildCodeLengths(frequencies.data(), frequencies.size(), lengths.data(), limit);
    return lengths;
}

void canonicalCodes(const std::uint8_t* lengths, std::size_t count, std::uint16_t* codes)
{
    std::uint32_t perLength[kMaxCodeLength + 1] = {};
    for (std::size_t s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    std::uint32_t next[kMaxCodeLength + 2] = {};
    std::uint32_t code = 0;
    for (std::uint32_t l = 1; l <= kMaxCodeLength; ++l) {
        code = (code + perLength[l - 1]) << 1;
        next[l] = code;
    }
    for (std::size_t s = 0; s < count; ++s)
        codes[s] = lengths[s] != 0 ? static_cast<std::uint16_t>(next[lengths[s]]++) : 0;
}

std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    canonicalCodes(lengths.data(), lengths.size(), codes.data());
    return codes;
}

std::uint64_t codedBits(const std::uint32_t* frequencies, const std::uint8_t* lengths,
                        std::size_t count)
{
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < count; ++s)
        bits += std::uint64_t{frequencies[s]} * lengths[s];
    return bits;
}

std::uint64_t codedBits(const std::vector<std::uint32_t>& frequencies,
                        const std::vector<std::uint8_t>& lengths)
{
    return codedBits(frequencies.data(), lengths.data(), frequencies.size());
}

}  // namespace pack
