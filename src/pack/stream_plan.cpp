#include "pack/stream_plan.h"

#include "pack/huffman_code.h"
#include "pack/table_set.h"

namespace pack {

namespace {

std::vector<std::uint8_t> concat(std::initializer_list<const std::vector<std::uint8_t>*> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto* p : parts)
        all.insert(all.end(), p->begin(), p->end());
    return all;
}

// Makes sure `freq` gives at least two codes and one that is not `avoid`.
void keepTwoCodes(std::vector<std::uint32_t>& freq, std::uint32_t avoid)
{
    std::uint32_t used = 0;
    bool other = false;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        if (freq[s] != 0) {
            ++used;
            other = other || s != avoid;
        }
    }
    for (std::uint32_t s = 0; (used < 2 || !other) && s < freq.size(); ++s) {
        if (freq[s] == 0 && s != avoid) {
            freq[s] = 1;
            ++used;
            other = true;
        }
    }
}

void addCounts(std::vector<std::vector<std::uint32_t>>& into,
               const std::vector<std::vector<std::uint32_t>>& from)
{
    for (std::size_t c = 0; c < into.size(); ++c)
        for (std::size_t s = 0; s < into[c].size(); ++s)
            into[c][s] += from[c][s];
}

std::vector<std::vector<std::uint32_t>> residualCounts(const Segment& s, std::uint32_t firstChannel)
{
    std::vector<std::vector<std::uint32_t>> freq(s.channels,
                                                 std::vector<std::uint32_t>(kAudioSymbols, 0));
    std::uint32_t ch = firstChannel;
    for (std::uint8_t r : s.residuals) {
        ++freq[ch][r];
        if (++ch == s.channels)
            ch = 0;
    }
    return freq;
}

}  // namespace

std::vector<std::uint8_t> lzLengths(const LzStatistics& stats)
{
    const auto m = buildCodeLengths(stats.main);
    const auto d = buildCodeLengths(stats.distance);
    const auto r = buildCodeLengths(stats.recentLength);
    return concat({&m, &d, &r});
}

std::uint64_t lzDataBits(const LzStatistics& stats)
{
    return codedBits(stats.main, buildCodeLengths(stats.main)) +
           codedBits(stats.distance, buildCodeLengths(stats.distance)) +
           codedBits(stats.recentLength, buildCodeLengths(stats.recentLength)) + stats.extraBits;
}

std::vector<std::uint8_t> audioLengths(const std::vector<std::vector<std::uint32_t>>& freq)
{
    std::vector<std::uint8_t> all;
    for (const auto& f : freq) {
        const auto l = buildCodeLengths(f);
        all.insert(all.end(), l.begin(), l.end());
    }
    return all;
}

std::uint64_t audioDataBits(const std::vector<std::vector<std::uint32_t>>& freq)
{
    std::uint64_t bits = 0;
    for (const auto& f : freq)
        bits += codedBits(f, buildCodeLengths(f));
    return bits;
}

std::uint64_t standaloneTableBits(bool multimedia, std::uint32_t channels,
                                  const std::vector<std::uint8_t>& lengths)
{
    TableSetCoder coder;
    return coder.costBits({multimedia, channels}, lengths);
}

std::vector<Block> groupIntoBlocks(std::vector<Segment>& segments)
{
    std::vector<Block> blocks;
    // Channel of the first byte of each multimedia segment, as the decoder
    // will have it: a multimedia table set resets it when out of range.
    std::uint32_t channel = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Segment& s = segments[i];
        Block candidate;
        candidate.multimedia = s.multimedia;
        candidate.channels = s.channels;
        if (s.multimedia) {
            if (channel >= s.channels)
                channel = 0;
            candidate.audio = residualCounts(s, channel);
            channel = static_cast<std::uint32_t>((channel + s.residuals.size()) % s.channels);
            candidate.bits = audioDataBits(candidate.audio);
            candidate.tableBits =
                standaloneTableBits(true, s.channels, audioLengths(candidate.audio));
        } else {
            for (const LzCode& c : s.codes)
                candidate.lz.add(c);
            candidate.bits = lzDataBits(candidate.lz);
            candidate.tableBits = standaloneTableBits(false, 1, lzLengths(candidate.lz));
        }

        if (!blocks.empty() && blocks.back().multimedia == s.multimedia &&
            blocks.back().channels == s.channels) {
            Block& last = blocks.back();
            Block merged;
            merged.multimedia = last.multimedia;
            merged.channels = last.channels;
            if (s.multimedia) {
                merged.audio = last.audio;
                addCounts(merged.audio, candidate.audio);
                merged.bits = audioDataBits(merged.audio);
                merged.tableBits =
                    standaloneTableBits(true, merged.channels, audioLengths(merged.audio));
            } else {
                merged.lz = last.lz;
                merged.lz.add(candidate.lz);
                merged.bits = lzDataBits(merged.lz);
                merged.tableBits = standaloneTableBits(false, 1, lzLengths(merged.lz));
            }
            if (merged.bits + merged.tableBits <=
                last.bits + last.tableBits + candidate.bits + candidate.tableBits) {
                last = std::move(merged);
                s.block = blocks.size() - 1;
                continue;
            }
        }
        s.block = blocks.size();
        blocks.push_back(std::move(candidate));
    }
    return blocks;
}

void finishBlockTables(std::vector<Block>& blocks)
{
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        Block& block = blocks[b];
        const bool followed = b + 1 < blocks.size();
        if (block.multimedia) {
            auto freq = block.audio;
            for (auto& f : freq) {
                if (followed)
                    f[kAudioNewTables] += 1;
                keepTwoCodes(f, kAudioNewTables);
            }
            block.lengths = audioLengths(freq);
        } else {
            LzStatistics stats = block.lz;
            if (followed)
                stats.main[kLzNewTables] += 1;
            keepTwoCodes(stats.main, kLzNewTables);
            block.lengths = lzLengths(stats);
        }
    }
}

}  // namespace pack
