/*
 * Prices candidate blocks and joins neighbouring segments into blocks that share one table set.
 * Each segment is costed as a block of its own, then merged into the newest block when the joint
 * cost, tables included, is no higher; otherwise that block is closed, which fixes its code
 * lengths, and a new one opens. Segments must arrive in stream order, because the audio channel
 * and the tables an LZ block is priced against carry over from one to the next. A closed block can
 * be written while the newest one still grows.
 */
#include "pack/stream_plan.h"

#include "pack/huffman_code.h"
#include "pack/table_set.h"

namespace pack {

namespace {

// Makes sure `freq` gives at least two codes and one that is not `avoid`.
void keepTwoCodes(std::uint32_t* freq, std::size_t count, std::uint32_t avoid)
{
    std::uint32_t used = 0;
    bool other = false;
    for (std::size_t s = 0; s < count; ++s) {
        if (freq[s] != 0) {
            ++used;
            other = other || s != avoid;
        }
    }
    // Without a code other than `avoid`, the writer's filler at an entry's end would fall back to
    // `avoid` and read as a table change. With only symbol 5 in use, symbol 0 gets a count of 1;
    // with none in use, two symbols do.
    for (std::uint32_t s = 0; (used < 2 || !other) && s < count; ++s) {
        if (freq[s] == 0 && s != avoid) {
            freq[s] = 1;
            ++used;
            other = true;
        }
    }
}

// `firstChannel` must be below the segment's channel count. With 2 channels and a start at 1, the
// residuals are counted for channels 1, 0, 1 and so on.
AudioCounts residualCounts(const Segment& s, std::uint32_t firstChannel)
{
    AudioCounts counts;
    counts.channels = s.channels;
    std::uint32_t ch = firstChannel;
    for (std::uint8_t r : s.residuals) {
        ++counts.freq[ch][r];
        if (++ch == s.channels)
            ch = 0;
    }
    return counts;
}

std::uint64_t standaloneTableBits(bool multimedia, std::uint32_t channels,
                                  const std::vector<std::uint8_t>& lengths)
{
    const TableSetCoder fresh;
    return fresh.costBits({multimedia, channels}, lengths);
}

}  // namespace

// Both sides must have the same channel count, which the grouper checks before it merges.
void AudioCounts::add(const AudioCounts& other)
{
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t s = 0; s < kAudioSymbols; ++s)
            freq[c][s] += other.freq[c][s];
}

// The three tables lie back to back as main, distance, recent length; the writer slices them at
// the same offsets.
std::vector<std::uint8_t> lzLengths(const LzStatistics& stats)
{
    std::vector<std::uint8_t> all(kLzTableSize);
    buildCodeLengths(stats.main.data(), kMainSymbols, all.data());
    buildCodeLengths(stats.distance.data(), kDistanceSymbols, all.data() + kMainSymbols);
    buildCodeLengths(stats.recentLength.data(), kRecentLengthSymbols,
                     all.data() + kMainSymbols + kDistanceSymbols);
    return all;
}

std::vector<std::uint8_t> audioLengths(const AudioCounts& counts)
{
    std::vector<std::uint8_t> all(kAudioSymbols * counts.channels);
    for (std::uint32_t c = 0; c < counts.channels; ++c)
        buildCodeLengths(counts.freq[c].data(), kAudioSymbols, all.data() + kAudioSymbols * c);
    return all;
}

// Symbol codes, extra bits and the table set itself, priced as it would be written after the sets
// `tables` has seen.
std::uint64_t lzBlockBits(const LzStatistics& stats, const TableSetCoder& tables)
{
    const std::vector<std::uint8_t> lengths = lzLengths(stats);
    const std::uint8_t* l = lengths.data();
    return codedBits(stats.main.data(), l, kMainSymbols) +
           codedBits(stats.distance.data(), l + kMainSymbols, kDistanceSymbols) +
           codedBits(stats.recentLength.data(), l + kMainSymbols + kDistanceSymbols,
                     kRecentLengthSymbols) +
           stats.extraBits + tables.costBits({false, 1}, lengths);
}

std::uint64_t lzBlockBits(const LzStatistics& stats)
{
    const TableSetCoder fresh;
    return lzBlockBits(stats, fresh);
}

std::uint64_t audioBlockBits(const AudioCounts& counts)
{
    const std::vector<std::uint8_t> lengths = audioLengths(counts);
    std::uint64_t bits = 0;
    for (std::uint32_t c = 0; c < counts.channels; ++c)
        bits += codedBits(counts.freq[c].data(), lengths.data() + kAudioSymbols * c, kAudioSymbols);
    return bits + standaloneTableBits(true, counts.channels, lengths);
}

void BlockGrouper::add(Segment& s, const LzStatistics& lz)
{
    Block candidate;
    candidate.multimedia = s.multimedia;
    candidate.channels = s.channels;
    candidate.bytes = s.end - s.begin;
    if (s.multimedia) {
        // The fixer and the writer wrap the channel the same way, so the counts here match the
        // codes written. From channel 1, 5 residuals on 2 channels leave channel (1 + 5) % 2 = 0.
        if (channel_ >= s.channels)
            channel_ = 0;
        candidate.audio = residualCounts(s, channel_);
        channel_ = static_cast<std::uint32_t>((channel_ + s.residuals.size()) % s.channels);
        candidate.bits = audioBlockBits(candidate.audio);
    } else {
        candidate.lz = lz;
        if (!blocks_.empty()) {
            // These lengths come from the counts as they stand, before closing adds any symbols,
            // so the price is an estimate.
            const Block& before = blocks_.back();
            candidate.tablesBefore.assumePrevious(before.multimedia ? audioLengths(before.audio)
                                                                    : lzLengths(before.lz));
        }
        candidate.bits = lzBlockBits(candidate.lz, candidate.tablesBefore);
    }

    if (!blocks_.empty() && blocks_.back().multimedia == s.multimedia &&
        blocks_.back().channels == s.channels &&
        blocks_.back().bytes + candidate.bytes <= kMaxBlockBytes) {
        Block& last = blocks_.back();
        std::uint64_t mergedBits;
        if (s.multimedia) {
            AudioCounts merged = last.audio;
            merged.add(candidate.audio);
            mergedBits = audioBlockBits(merged);
            if (mergedBits <= last.bits + candidate.bits)
                last.audio = merged;
        } else {
            LzStatistics merged = last.lz;
            merged.add(candidate.lz);
            // The merged block would start where the last one does, so its tables are priced
            // against what preceded that one, not against the candidate's predecessor.
            mergedBits = lzBlockBits(merged, last.tablesBefore);
            if (mergedBits <= last.bits + candidate.bits)
                last.lz = merged;
        }
        // A tie merges too.
        if (mergedBits <= last.bits + candidate.bits) {
            last.bits = mergedBits;
            last.bytes += candidate.bytes;
            s.block = base_ + blocks_.size() - 1;
            return;
        }
    }
    // The last block can no longer grow, and the change to the next one needs a code in its
    // tables.
    if (!blocks_.empty())
        close(base_ + blocks_.size() - 1, true);
    // Indices count from the start of the stream, so they stay valid when older blocks are dropped
    // from the front.
    s.block = base_ + blocks_.size();
    blocks_.push_back(std::move(candidate));
}

void BlockGrouper::finish()
{
    if (!blocks_.empty() && final_ < base_ + blocks_.size())
        close(base_ + blocks_.size() - 1, false);
}

void BlockGrouper::dropBefore(std::size_t index)
{
    while (base_ < index && !blocks_.empty()) {
        blocks_.pop_front();
        ++base_;
    }
}

void BlockGrouper::close(std::size_t index, bool followed)
{
    Block& block = blocks_[index - base_];
    if (block.multimedia) {
        AudioCounts counts = block.audio;
        for (std::uint32_t c = 0; c < counts.channels; ++c) {
            // The table change is written with the code of whichever channel is due when the block
            // ends, so every channel gets one.
            if (followed)
                counts.freq[c][kAudioNewTables] += 1;
            keepTwoCodes(counts.freq[c].data(), kAudioSymbols, kAudioNewTables);
        }
        block.lengths = audioLengths(counts);
    } else {
        LzStatistics stats = block.lz;
        if (followed)
            stats.main[kLzNewTables] += 1;
        keepTwoCodes(stats.main.data(), kMainSymbols, kLzNewTables);
        block.lengths = lzLengths(stats);
    }
    final_ = index + 1;
}

}  // namespace pack
