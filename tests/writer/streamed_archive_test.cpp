// The archive written from a source that holds only what the packing asked
// for must be the archive built in memory, byte for byte: a byte read
// before it was required or after it was released would show as a
// difference, since such bytes are poison here. And the bytes held at once
// stay within the window, the groups planned ahead and a block, however
// long the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "format/lz_alphabet.h"
#include "pack/archive_writer.h"
#include "pack/chunk_runner.h"
#include "pack/stream_encoder.h"
#include "pack/stream_plan.h"
#include "read_back.h"
#include "archive_inputs.h"
#include "test_corpus.h"

namespace {

using pack::ArchiveInput;
using namespace writer_test;

constexpr std::uint8_t kPoison = 0xA5;

// The stream's bytes exist only between release and require.
class PoisonedSource : public pack::StreamSource {
public:
    explicit PoisonedSource(const Bytes& stream)
        : truth_(stream), visible_(stream.size() + 1, kPoison)
    {}

    const std::uint8_t* data() const override { return visible_.data(); }
    void require(std::size_t end) override
    {
        EXPECT_LE(end, truth_.size());
        end = std::min(end, truth_.size());
        if (end > filled_) {
            std::memcpy(visible_.data() + filled_, truth_.data() + filled_, end - filled_);
            filled_ = end;
        }
        mostHeld_ = std::max(mostHeld_, filled_ - released_);
    }
    void release(std::size_t begin) override
    {
        EXPECT_LE(begin, filled_);
        if (begin > released_) {
            std::memset(visible_.data() + released_, kPoison, begin - released_);
            released_ = begin;
        }
    }

    std::size_t mostHeld() const { return mostHeld_; }
    std::size_t released() const { return released_; }

private:
    const Bytes& truth_;
    Bytes visible_;
    std::size_t filled_ = 0;
    std::size_t released_ = 0;
    std::size_t mostHeld_ = 0;
};

struct Streamed {
    Bytes archive;
    std::size_t mostHeld = 0;
    std::size_t released = 0;
};

Streamed writeStreamed(const std::vector<ArchiveInput>& entries, const pack::WriterOptions& options)
{
    Bytes stream;
    std::vector<ArchiveInput> described;
    std::vector<std::uint32_t> sizes;
    for (const ArchiveInput& e : entries) {
        stream.insert(stream.end(), e.data.begin(), e.data.end());
        sizes.push_back(static_cast<std::uint32_t>(e.data.size()));
        ArchiveInput d = e;
        d.data.clear();
        described.push_back(std::move(d));
    }
    PoisonedSource source(stream);
    Streamed out;
    pack::VectorArchiveSink sink(out.archive);
    pack::WriterStats stats;
    pack::writeArchive(described, sizes, source, options, sink, stats);
    out.mostHeld = source.mostHeld();
    out.released = source.released();
    return out;
}

// Folders, empty files between packed ones, text whose copies lie far
// apart, sound, pictures and noise: about 3 MB.
std::vector<ArchiveInput> mixedTree()
{
    const Bytes text = englishLikeText(300000, 11);
    std::vector<ArchiveInput> entries{
        folder("docs"),
        file("docs\\empty.txt", {}),
        file("docs\\a.txt", text),
        file("b.wav", pcmWave(200000, 2, 12)),
        file("c.bin", randomBytes(250000, 13)),
        file("d.bmp", bitmap24(320, 240, 14)),
        file("e.txt", englishLikeText(900000, 15)),
        file("f.txt", text),
        file("g.empty", {}),
        file("h.bin", longPeriodic(400000, 90000, 16)),
    };
    pack::orderEntries(entries);
    return entries;
}

struct OptionCase {
    const char* title;
    int method;
    bool solid;
    const char* password;
};

TEST(StreamedArchive, IsTheArchiveBuiltInMemory)
{
    const std::vector<ArchiveInput> entries = mixedTree();
    const OptionCase cases[] = {
        {"stored", 0, true, ""},
        {"stored, encrypted", 0, true, "secret"},
        {"solid, fastest", 1, true, ""},
        {"solid, smallest", 5, true, ""},
        {"solid, encrypted", 3, true, "secret"},
        {"one stream per file", 3, false, ""},
        {"one stream per file, encrypted", 2, false, "secret"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.title);
        pack::WriterOptions options;
        options.method = c.method;
        options.solid = c.solid;
        options.password = c.password;
        options.threads = 3;
        pack::WriterStats stats;
        const Bytes built = pack::buildArchive(entries, options, stats);
        const Streamed streamed = writeStreamed(entries, options);
        EXPECT_TRUE(streamed.archive == built);
        EXPECT_EQ(readBackProblems(entries, streamed.archive, c.password[0] ? c.password : nullptr,
                                   c.solid),
                  "");
    }
}

// A solid stream well longer than what is held at once: the
// window, the groups planned ahead, and the segments of one block that is not
// final yet, with a little read-ahead.
TEST(StreamedArchive, HoldsAboutTheWindowAWaveAndABlock)
{
    // Text and sound in turn: each file ends a block, so that the window
    // before the groups ahead, not a waiting block, is what is held there, and the
    // text repeats a file back, within the window.
    std::vector<ArchiveInput> entries;
    const Bytes text = englishLikeText(400000, 21);
    for (int round = 0; round < 30; ++round) {
        const std::string n = std::to_string(100 + round);
        entries.push_back(file(n + "a.txt", text));
        entries.push_back(
            file(n + "b.wav", pcmWave(75000, 2, 30 + static_cast<std::uint32_t>(round))));
    }
    pack::orderEntries(entries);
    std::size_t total = 0;
    for (const ArchiveInput& e : entries)
        total += e.data.size();
    pack::WriterOptions options;
    options.method = 1;
    options.threads = 3;
    pack::WriterStats stats;
    const Bytes built = pack::buildArchive(entries, options, stats);
    const Streamed streamed = writeStreamed(entries, options);
    EXPECT_TRUE(streamed.archive == built);
    const std::size_t bound = rar20::kWindowSize + pack::planAheadBytes(options.threads) +
                              pack::BlockGrouper::kMaxBlockBytes + 64 * 1024;
    EXPECT_LE(streamed.mostHeld, bound);
    EXPECT_GT(total, bound + 4 * rar20::kWindowSize);
    EXPECT_GE(streamed.released, total - bound);
}

// One long entry's packed data comes in pieces as it is written, never
// whole: every piece but the last in whole cipher blocks, none much larger
// than the writer's piece, and together the entry the archive holds.
TEST(StreamedArchive, HandsAnEntrysPackedDataOnInPieces)
{
    Bytes stream = englishLikeText(2000000, 41);
    const Bytes noise = randomBytes(1500000, 42);
    stream.insert(stream.end(), noise.begin(), noise.end());
    const std::vector<std::uint32_t> sizes{static_cast<std::uint32_t>(stream.size())};
    pack::StreamEncoderOptions options;
    options.level = 2;
    options.packedAlignment = 16;
    options.threads = 2;
    pack::MemoryStreamSource source(stream.data());
    pack::WriterStats stats;
    std::vector<std::size_t> pieces;
    bool lastSeen = false;
    Bytes joined;
    pack::encodeStream(source, sizes, options, stats,
                       [&](std::size_t entry, Bytes& piece, bool last) {
                           EXPECT_EQ(entry, 0u);
                           EXPECT_FALSE(lastSeen);
                           EXPECT_EQ(piece.size() % 16, 0u);
                           pieces.push_back(piece.size());
                           lastSeen = last;
                           joined.insert(joined.end(), piece.begin(), piece.end());
                       });
    EXPECT_TRUE(lastSeen);
    EXPECT_GT(pieces.size(), 10u);
    EXPECT_LE(*std::max_element(pieces.begin(), pieces.end()), 160u * 1024);
    pack::WriterStats whole;
    const std::vector<Bytes> inMemory = pack::encodeStream(stream.data(), sizes, options, whole);
    EXPECT_TRUE(joined == inMemory.at(0));
    EXPECT_GT(joined.size(), noise.size());
}

}  // namespace
