#include "pack/stream_encoder.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "pack/audio_encoder.h"
#include "pack/bit_sink.h"
#include "pack/chunk_runner.h"
#include "pack/huffman_code.h"
#include "pack/lz_parser.h"
#include "pack/multimedia_trial.h"
#include "pack/stream_plan.h"
#include "pack/table_set.h"

namespace pack {

namespace {

constexpr std::size_t kMinMultimediaChunk = 1024;
// The optimal parse's chunks: against 16 KB, 0.54 % smaller on the sample
// product and 0.20 % on the benchmark corpus (12 KB: 0.50 % and 0.18 %;
// 8 KB: 0.35 % and 0.13 %), no slower.
constexpr std::size_t kOptimalChunkBytes = 14 * 1024;
constexpr std::size_t kStreamReadAhead = 4096;

// ---- Planning -------------------------------------------------------------

// One chunk's plan, from the data alone: its parse, and whether the
// multimedia predictor does better. Chunks are planned in any order, on any
// thread; each parser sees the chunks it gets in stream order.
// What the parser's match finder gave for a chunk, to be planned on from
// there on any thread.
struct GatheredChunk : ChunkWork {
    ChunkRange range;
    GatheredRange gathered;
};

Segment planChunk(const std::uint8_t* data, const ParserSettings& settings, GatheredChunk& chunk)
{
    const ChunkRange& range = chunk.range;
    Segment s;
    s.entry = range.entry;
    s.begin = range.begin;
    s.end = range.end;
    const LzPath path = LzParser::finish(data, settings, std::move(chunk.gathered));
    MatchHistory fresh;
    LzStatistics lz, literals;
    for (const LzCode& c : codesOf(path, data, range.begin, fresh))
        lz.add(c);
    for (std::size_t p = range.begin; p < range.end; ++p)
        ++literals.main[data[p]];
    std::uint64_t lzBits = lzBlockBits(lz);
    // Matches that win nothing against plain literals (noise, packed data)
    // are dropped: literals alone keep the block's code flat, near 8 bits
    // a byte, where stray matches would lengthen some literal codes.
    const std::uint64_t literalBits = lzBlockBits(literals);
    if (literalBits <= lzBits) {
        s.literalsOnly = true;
        lzBits = literalBits;
    }
    if (range.end - range.begin >= kMinMultimediaChunk) {
        const MultimediaChoice m = chooseMultimedia(data, range.begin, range.end, lzBits);
        if (m.multimedia) {
            s.multimedia = true;
            s.literalsOnly = false;
            s.channels = m.channels;
        }
    }
    // Held until the chunks before are done, and then until its block is
    // final: compactly, at most a byte for each byte of the chunk.
    if (!s.multimedia && !s.literalsOnly)
        s.path = CompactPath(path, range.end - range.begin);
    return s;
}

// Fixes each segment's codes or residuals, in stream order, with the match
// history and the predictor as the decoder will have them there. The codes
// are only counted (into `lz`, for LZ segments): the writer works them out
// again from the path with a history of its own that moves the same way.
class CodeFixer {
public:
    explicit CodeFixer(const std::uint8_t* data) : data_(data) {}

    void fix(Segment& s, LzStatistics& lz)
    {
        if (!s.multimedia) {
            lz = {};
            if (s.literalsOnly) {
                // Literals leave the match history alone.
                for (std::size_t p = s.begin; p < s.end; ++p)
                    ++lz.main[data_[p]];
            } else {
                forEachCode(s.path, data_, s.begin, history_,
                            [&lz](const LzCode& c) { lz.add(c); });
            }
            return;
        }
        if (channel_ >= s.channels)
            channel_ = 0;
        s.residuals.resize(s.end - s.begin);
        for (std::size_t p = s.begin; p < s.end; ++p) {
            s.residuals[p - s.begin] = audio_.encode(channel_, data_[p]);
            if (++channel_ == s.channels)
                channel_ = 0;
        }
    }

private:
    const std::uint8_t* data_;
    MatchHistory history_;
    AudioState audio_;
    std::uint32_t channel_ = 0;
};

// ---- Writing --------------------------------------------------------------

struct ActiveCode {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    void set(const std::uint8_t* l, std::size_t count)
    {
        lengths.assign(l, l + count);
        codes = canonicalCodes(lengths);
    }
    void put(BitSink& sink, std::uint32_t symbol) const
    {
        sink.writeBits(codes[symbol], lengths[symbol]);
    }
    // The symbol with the shortest code other than `avoid`.
    std::uint32_t cheapestOther(std::uint32_t avoid) const
    {
        std::uint32_t best = avoid;
        for (std::uint32_t s = 0; s < lengths.size(); ++s)
            if (s != avoid && lengths[s] != 0 && (best == avoid || lengths[s] < lengths[best]))
                best = s;
        return best;
    }
};

// Writes the segments as they come, in stream order, each once its block's
// table set is final; an entry is done when the next one's first segment
// comes (its end may carry that segment's table set) or at finish().
class Emitter {
public:
    Emitter(const std::uint8_t* data, const BlockGrouper& blocks,
            const PackedEntryCallback& onEntry, std::uint32_t alignment, bool tablesAtEntryEnd,
            WriterStats& stats)
        : data_(data), blocks_(blocks), onEntry_(onEntry), alignment_(alignment),
          tablesAtEntryEnd_(tablesAtEntryEnd), stats_(stats)
    {}

    void write(const Segment& s)
    {
        if (s.entry != entry_) {
            if (entry_ != kNone) {
                endEntry(sink_, s.block);
                closeEntry();
            }
            entry_ = s.entry;
            if (state_.active == kNone) {
                activate(sink_, s.block);
            } else if (pendingChange_) {
                sink_.checkpoint(kRefillInLoop);
                putNewTablesCode(sink_);
                activate(sink_, s.block);
                ++stats_.entryStartTableSets;
                pendingChange_ = false;
            }
        }
        if (s.block != state_.active) {
            sink_.checkpoint(kRefillInLoop);
            putNewTablesCode(sink_);
            activate(sink_, s.block);
            ++stats_.midEntryTableSets;
        }
        if (s.multimedia)
            writeResiduals(sink_, s);
        else
            writeCodes(sink_, s);
        // Only the end of an entry is ever rewound (see endEntry), and
        // that after the marks it makes, so what is written so far is final.
        if (sink_.heldBytes() >= kPieceBytes) {
            std::vector<std::uint8_t> piece = sink_.takeBytes(alignment_);
            onEntry_(entry_, piece, false);
        }
    }

    // Once a segment is written: the block of the table set in use; older
    // ones are no longer read.
    bool started() const { return state_.active != kNone; }
    std::size_t activeBlock() const { return state_.active; }

    void finish()
    {
        if (entry_ != kNone)
            closeEntry();
    }

private:
    std::uint64_t alignedSize(std::uint64_t bytes) const
    {
        return (bytes + alignment_ - 1) / alignment_ * alignment_;
    }

    void closeEntry()
    {
        const std::uint64_t size = sink_.byteCountRoundedUp();
        std::vector<std::uint8_t> out = sink_.finish();
        out.resize(out.size() + static_cast<std::size_t>(alignedSize(size) - size), 0);
        sink_ = BitSink();
        onEntry_(entry_, out, true);
    }

    void activate(BitSink& sink, std::size_t blockIndex)
    {
        const Block& b = blocks_.block(blockIndex);
        if (state_.active != kNone && state_.multimedia != b.multimedia)
            ++stats_.modeSwitches;
        state_.active = blockIndex;
        state_.multimedia = b.multimedia;
        state_.channels = b.channels;
        if (state_.coder.write(sink, {b.multimedia, b.channels}, b.lengths))
            ++stats_.deltaTableSets;
        ++stats_.tableSets;
        if (b.multimedia) {
            if (state_.channel >= b.channels)
                state_.channel = 0;
            for (std::uint32_t c = 0; c < b.channels; ++c)
                state_.audio[c].set(b.lengths.data() + kAudioSymbols * c, kAudioSymbols);
        } else {
            state_.main.set(b.lengths.data(), kMainSymbols);
            state_.distance.set(b.lengths.data() + kMainSymbols, kDistanceSymbols);
            state_.recentLength.set(b.lengths.data() + kMainSymbols + kDistanceSymbols,
                                    kRecentLengthSymbols);
        }
    }

    bool multimedia() const { return state_.multimedia; }

    void putNewTablesCode(BitSink& sink)
    {
        if (multimedia())
            state_.audio[state_.channel].put(sink, kAudioNewTables);
        else
            state_.main.put(sink, kLzNewTables);
    }

    // What follows the last symbol of an entry that another solid entry
    // follows. The decoder's end check may decode one more symbol there: a
    // table change goes there when the check will read it; otherwise a
    // harmless code does, so that leftover bits never read as a table change.
    void endEntry(BitSink& sink, std::size_t nextBlock)
    {
        const BitSink::Mark end = sink.mark();
        if (nextBlock != state_.active) {
            // Tried, and taken back when the decoder's end check will not read it.
            const CodingState saved = state_;
            const WriterStats savedStats = stats_;
            putNewTablesCode(sink);
            activate(sink, nextBlock);
            if (tablesAtEntryEnd_ &&
                BitSink::endCheckReads(end, alignedSize(sink.byteCountRoundedUp()))) {
                ++stats_.endOfEntryTableSets;
                return;
            }
            sink.rewind(end);
            state_ = saved;
            stats_ = savedStats;
            pendingChange_ = true;
        }
        if (multimedia())
            state_.audio[state_.channel].put(
                sink, state_.audio[state_.channel].cheapestOther(kAudioNewTables));
        else
            state_.main.put(sink, state_.main.cheapestOther(kLzNewTables));
    }

    void writeCodes(BitSink& sink, const Segment& s)
    {
        if (s.literalsOnly) {
            for (std::size_t p = s.begin; p < s.end; ++p) {
                sink.checkpoint(kRefillInLoop);
                state_.main.put(sink, data_[p]);
            }
            stats_.literals += s.end - s.begin;
            return;
        }
        forEachCode(s.path, data_, s.begin, history_, [&](const LzCode& c) {
            sink.checkpoint(kRefillInLoop);
            state_.main.put(sink, c.main);
            if (c.main < 256) {
                ++stats_.literals;
            } else if (c.main == kRepeatLastSymbol) {
                ++stats_.repeatLast;
            } else if (c.main < kFirstShortSymbol) {
                ++stats_.recentMatches[c.main - kFirstRecentSymbol];
                state_.recentLength.put(sink, c.second);
                sink.writeBits(c.extra1, c.extraBits1);
            } else if (c.main < kLzNewTables) {
                ++stats_.shortMatches;
                sink.writeBits(c.extra1, c.extraBits1);
            } else {
                ++stats_.longMatches;
                sink.writeBits(c.extra1, c.extraBits1);
                state_.distance.put(sink, c.second);
                sink.writeBits(c.extra2, c.extraBits2);
                const std::uint32_t distance = kDistanceBase[c.second] + 1 + c.extra2;
                stats_.farMatches[0] += distance >= 257;
                stats_.farMatches[1] += distance >= 8192;
                stats_.farMatches[2] += distance >= 262144;
                stats_.maxDistance = std::max<std::uint64_t>(stats_.maxDistance, distance);
            }
        });
    }

    void writeResiduals(BitSink& sink, const Segment& s)
    {
        const std::uint32_t channels = state_.channels;
        for (std::uint8_t r : s.residuals) {
            sink.checkpoint(kRefillInLoop);
            state_.audio[state_.channel].put(sink, r);
            if (++state_.channel == channels)
                state_.channel = 0;
        }
        stats_.multimediaBytes += s.residuals.size();
    }

    static constexpr std::size_t kNone = ~std::size_t{0};
    // The packed data is handed on in pieces of about this size.
    static constexpr std::size_t kPieceBytes = 64 * 1024;
    const std::uint8_t* data_;
    const BlockGrouper& blocks_;
    const PackedEntryCallback& onEntry_;
    std::size_t entry_ = kNone;
    BitSink sink_;
    std::uint32_t alignment_;
    bool tablesAtEntryEnd_;
    WriterStats& stats_;
    // The match history as the codes written so far leave it, in step with
    // the one the codes were counted with.
    MatchHistory history_;
    // Everything the symbols written so far have left the codes in: the
    // table sets, the active block and channel, the codes in use.
    struct CodingState {
        TableSetCoder coder;
        std::size_t active = kNone;
        bool multimedia = false;  // the active block's kind
        std::uint32_t channels = 0;
        std::uint32_t channel = 0;
        ActiveCode main, distance, recentLength;
        ActiveCode audio[kMaxChannels];
    };
    CodingState state_;
    bool pendingChange_ = false;
};

}  // namespace

void encodeStream(StreamSource& source, const std::vector<std::uint32_t>& entrySizes,
                  const StreamEncoderOptions& options, WriterStats& stats,
                  const PackedEntryCallback& onEntry, const ProgressCallback& progress)
{
    std::size_t total = 0;
    for (std::uint32_t s : entrySizes)
        total += s;
    if (entrySizes.empty())
        return;
    const std::uint8_t* const data = source.data();

    const std::size_t chunkSize = options.chunkSize != 0 ? options.chunkSize
                                  : options.level >= 5   ? kOptimalChunkBytes
                                                         : 32 * 1024;
    ChunkCutter cutter(entrySizes, chunkSize);

    // The stream goes through in groups of chunks: planned on the workers,
    // a bounded stretch ahead, then fixed, grouped and written in order on
    // this thread, each segment's parse held only until its block is final.
    // Where the groups fall changes nothing in the output.
    const ParserSettings settings = ParserSettings::forLevel(options.level);
    std::vector<std::unique_ptr<LzParser>> parsers(
        workerCount(options.threads, LzParser::tableBytes(settings) + kWorkerPlanBytes));
    const std::size_t aheadBytes = planAheadBytes(parsers.size());
    CodeFixer fixer(data);
    BlockGrouper grouper;
    Emitter emitter(data, grouper, onEntry, options.packedAlignment, options.tablesAtEntryEnd,
                    stats);
    std::deque<Segment> waiting;  // grouped, their block not yet final
    std::size_t blocksCounted = 0;
    const auto writeReady = [&] {
        for (; blocksCounted < grouper.finalCount(); ++blocksCounted) {
            const Block& b = grouper.block(blocksCounted);
            ++stats.blocks;
            if (b.multimedia) {
                ++stats.multimediaBlocks;
                ++stats.multimediaBlocksByChannels[b.channels];
            } else {
                ++stats.lzBlocks;
            }
        }
        while (!waiting.empty() && waiting.front().block < grouper.finalCount()) {
            emitter.write(waiting.front());
            waiting.pop_front();
        }
        if (emitter.started())
            grouper.dropBefore(emitter.activeBlock());
    };

    planStream(
        cutter, total, aheadBytes, parsers,
        [&] { return std::make_unique<LzParser>(data, total, settings); },
        ChunkSteps{[&](LzParser& parser, const ChunkRange& range) -> std::unique_ptr<ChunkWork> {
                       auto chunk = std::make_unique<GatheredChunk>();
                       chunk->range = range;
                       chunk->gathered = parser.gather(range.begin, range.end);
                       return chunk;
                   },
                   [&](ChunkWork& work) {
                       return planChunk(data, settings, static_cast<GatheredChunk&>(work));
                   }},
        // A little past the group: the match finders hash a few bytes ahead
        // of the last position they insert.
        [&](std::size_t end) { source.require(std::min(total, end + kStreamReadAhead)); },
        [&](PlannedGroup& group) {
            LzStatistics lz;
            for (Segment& s : group.plans) {
                fixer.fix(s, lz);
                grouper.add(s, lz);
                waiting.push_back(std::move(s));
                writeReady();
            }
            // What is still read: the segments waiting for their block, and
            // the window before the groups still to come.
            const std::size_t next = group.chunks.back().end;
            std::size_t keep = next > kStreamLookBehind ? next - kStreamLookBehind : 0;
            if (!waiting.empty())
                keep = std::min(keep, waiting.front().begin);
            source.release(keep);
        },
        progress);
    grouper.finish();
    writeReady();
    emitter.finish();
}

std::vector<std::vector<std::uint8_t>> encodeStream(const std::uint8_t* data,
                                                    const std::vector<std::uint32_t>& entrySizes,
                                                    const StreamEncoderOptions& options,
                                                    WriterStats& stats,
                                                    const ProgressCallback& progress)
{
    MemoryStreamSource source(data);
    std::vector<std::vector<std::uint8_t>> packed(entrySizes.size());
    encodeStream(
        source, entrySizes, options, stats,
        [&packed](std::size_t entry, std::vector<std::uint8_t>& piece, bool) {
            packed[entry].insert(packed[entry].end(), piece.begin(), piece.end());
        },
        progress);
    return packed;
}

}  // namespace pack
