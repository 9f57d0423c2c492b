#pragma once
// The compressor for one run of entries that share the decoder's state: a
// whole solid archive, or a single entry of a non-solid one.
//
// It works in three steps. Planning cuts each entry into chunks, parses each
// chunk (on worker threads, each chunk on its own) and judges whether the
// multimedia predictor with one to four channels would be smaller; then, in
// stream order, it fixes each chunk's LZ codes or residuals. Grouping joins
// neighbouring chunks into blocks that share one table set while that is
// smaller than separate sets. Writing emits every entry's bits with the
// table sets at the block starts, at the places the decoder reads them. The
// steps run over the stream in groups of chunks, planned a bounded stretch
// ahead of the writing, so that parses (a byte at most a stream byte, see
// compact_path.h) are held only for the chunks of that stretch and those
// whose block is not yet final, and each entry's packed data is handed on
// as it is written.

#include <cstdint>
#include <functional>
#include <vector>

#include "format/lz_alphabet.h"
#include "pack/stream_source.h"
#include "pack/writer_stats.h"

namespace pack {

struct StreamEncoderOptions {
    int level = 5;                      // 1..5
    std::uint32_t packedAlignment = 1;  // 16 when the packed data is encrypted
    // The unit of the multimedia choice and of table changes; 0: by level
    // (14 KB for the optimal parse, 32 KB below). Smaller chunks follow
    // changing content more closely, and neighbours that gain nothing from
    // their own tables are joined again.
    std::uint32_t chunkSize = 0;
    // Worker threads for planning the chunks; 0: one per processor core.
    // The output is the same for every count.
    unsigned threads = 0;
    // Test hook: false puts every table change between solid entries first
    // thing in the next entry instead of after the last code of this one.
    bool tablesAtEntryEnd = true;
};

using ProgressCallback = std::function<void(std::uint64_t bytesDone)>;

// Each entry's packed data, in order, in pieces as it is written: entry by
// entry, every piece but the last of an entry a multiple of the alignment,
// the last (`last` true) padded to it. An entry's packed data is never held
// whole: the pieces are its bytes as soon as no later choice can change
// them.
using PackedEntryCallback =
    std::function<void(std::size_t entry, std::vector<std::uint8_t>& piece, bool last)>;

// Bytes of the stream before the part being planned that the parsers still
// match against: the decoder's window.
constexpr std::size_t kStreamLookBehind = rar20::kWindowSize;

// The entries' bytes back to back come from `source`, taken a stretch of groups ahead
// and released once no parse, code or block still waiting reads them; every
// size is above 0.
void encodeStream(StreamSource& source, const std::vector<std::uint32_t>& entrySizes,
                  const StreamEncoderOptions& options, WriterStats& stats,
                  const PackedEntryCallback& onEntry, const ProgressCallback& progress = {});

// The same over a stream held whole in memory; returns each entry's packed
// data.
std::vector<std::vector<std::uint8_t>> encodeStream(const std::uint8_t* data,
                                                    const std::vector<std::uint32_t>& entrySizes,
                                                    const StreamEncoderOptions& options,
                                                    WriterStats& stats,
                                                    const ProgressCallback& progress = {});

}  // namespace pack
