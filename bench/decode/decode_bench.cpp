// Decoding speed: our RAR 2.0 decoder on the archives that kelpack a -m5
// writes, zlib's inflate and libdeflate's decompressor on the same bytes
// compressed by zlib at level 9, in one run, on the product corpus, a text
// and a PCM sound. Prints MB/s of output and the ratios.
//
//   decode_bench --data DIR [benchmark options]     the table
//   decode_bench --data DIR --once CODEC CONTENT    one decode, for callgrind
//   decode_bench --data DIR --parts [...]           the corpus in parts beside it
//
// CODEC: ours, ours-plain, ours-decode, ours-bytewise (the multimedia bytes
// one at a time, as without SSE2), zlib, libdeflate. CONTENT: corpus, text,
// audio, corpus-parts.
//
// corpus-parts is the corpus cut at its top-level folders, each a solid
// archive (and a zlib stream) of its own, all decoded one after the other in
// one repetition: timed in the same run as the corpus, with the repetitions
// interleaved, the two meet the same load, which separate runs of the parts
// do not.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/solid_walk.h"
#include "bench_inputs.h"
#include "format/lz_alphabet.h"
#include "reference/plain_decoder.h"
#include "reported_run.h"
#include "unpack/audio_rounds.h"
#include "unpack/unpack.h"

namespace {

using bench::Bytes;
using bench::Content;

struct Prepared {
    const Content* content;
    Bytes zlib9;
};

std::vector<Content> contents;
std::vector<Prepared> prepared;
// The corpus in parts, with --parts (or --once CODEC corpus-parts).
std::vector<Content> partContents;
std::vector<Prepared> parts;
std::uint64_t partBytes = 0;
std::uint64_t largestPart = 0;

Bytes compressZlib9(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        std::fprintf(stderr, "zlib compress2 failed\n");
        std::exit(1);
    }
    out.resize(size);
    return out;
}

// Our decoder as kelpack t and the installation run it: the one-pass walk,
// every entry delivered and checked by CRC-32.
class CountingVisitor : public EntryVisitor {
public:
    explicit CountingVisitor(bool deliverAll) : deliverAll_(deliverAll) {}
    EntryChoice choose(const WalkedEntry&) override
    {
        return deliverAll_ ? EntryChoice::Extract : EntryChoice::Skip;
    }
    bool deliver(const WalkedEntry&, EntryStatus status, const std::uint8_t*,
                 std::uint32_t size) override
    {
        if (status != EntryStatus::Ok)
            failed = true;
        bytes += size;
        return true;
    }
    std::uint64_t bytes = 0;
    bool failed = false;

private:
    bool deliverAll_;
};

// With `deliver` clear, every entry is skipped: a solid archive is still
// decoded whole, into the window only, with no copy out and no CRC-32.
std::uint64_t decodeOurs(const Content& c, bool plain, bool deliver = true)
{
    ArchiveSource source{c.archive.data(), static_cast<std::uint32_t>(c.archive.size()), 0};
    CountingVisitor visitor(deliver);
    const WalkResult result =
        walkArchive(source, nullptr, visitor, plain ? reference::unpackEntryPlain : unpackEntry);
    if (!deliver)
        visitor.bytes = c.raw.size();
    if (result != WalkResult::Completed || visitor.failed || visitor.bytes != c.raw.size()) {
        std::fprintf(stderr, "our decoder failed on %s\n", c.name.c_str());
        std::exit(1);
    }
    return visitor.bytes;
}

std::uint64_t decodeZlib(const Prepared& p, Bytes& out)
{
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, p.zlib9.data(), static_cast<uLong>(p.zlib9.size())) != Z_OK ||
        size != p.content->raw.size()) {
        std::fprintf(stderr, "zlib inflate failed\n");
        std::exit(1);
    }
    return size;
}

std::uint64_t decodeLibdeflate(libdeflate_decompressor* d, const Prepared& p, Bytes& out)
{
    std::size_t size = 0;
    if (libdeflate_zlib_decompress(d, p.zlib9.data(), p.zlib9.size(), out.data(), out.size(),
                                   &size) != LIBDEFLATE_SUCCESS ||
        size != p.content->raw.size()) {
        std::fprintf(stderr, "libdeflate failed\n");
        std::exit(1);
    }
    return size;
}

void runOurs(benchmark::State& state, const Prepared* p, bool plain, bool deliver)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeOurs(*p->content, plain, deliver));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->content->raw.size()));
}

// zlib and libdeflate write into one output buffer kept from repetition to
// repetition; this is ours on the same footing, one window lent to every
// walk instead of one allocated by each (the entries' output still is).
void runOursWindowKept(benchmark::State& state, const Prepared* p)
{
    Bytes window(rar20::kWindowSize);
    lendWalkWindow(window.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeOurs(*p->content, false));
    lendWalkWindow(nullptr);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->content->raw.size()));
}

void runZlib(benchmark::State& state, const Prepared* p)
{
    Bytes out(p->content->raw.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeZlib(*p, out));
    if (std::memcmp(out.data(), p->content->raw.data(), out.size()) != 0)
        state.SkipWithError("zlib output differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->content->raw.size()));
}

void runLibdeflate(benchmark::State& state, const Prepared* p)
{
    Bytes out(p->content->raw.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeLibdeflate(d, *p, out));
    libdeflate_free_decompressor(d);
    if (std::memcmp(out.data(), p->content->raw.data(), out.size()) != 0)
        state.SkipWithError("libdeflate output differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->content->raw.size()));
}

// One repetition decodes every part in turn; zlib and libdeflate write each
// part into one output buffer of the largest part's size, kept, as they
// keep one for the whole corpus.
std::uint64_t decodeParts(const std::string& codec, Bytes& out, libdeflate_decompressor* d)
{
    std::uint64_t bytes = 0;
    for (const Prepared& p : parts) {
        if (codec == "ours")
            bytes += decodeOurs(*p.content, false);
        else if (codec == "ours-decode")
            bytes += decodeOurs(*p.content, false, false);
        else if (codec == "libdeflate")
            bytes += decodeLibdeflate(d, p, out);
        else if (codec == "zlib")
            bytes += decodeZlib(p, out);
        else {
            std::fprintf(stderr, "no corpus-parts for codec %s\n", codec.c_str());
            std::exit(2);
        }
    }
    return bytes;
}

void runParts(benchmark::State& state, const char* codec)
{
    Bytes out(largestPart);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeParts(codec, out, d));
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * partBytes));
}

void prepareParts(const std::string& dataDir)
{
    partContents = bench::loadCorpusParts(dataDir);
    for (const Content& c : partContents) {
        parts.push_back({&c, compressZlib9(c.raw)});
        partBytes += c.raw.size();
        if (c.raw.size() > largestPart)
            largestPart = c.raw.size();
    }
}

// Keeps the console output and collects MB/s by benchmark name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!bench::isReportedRun(run))
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                mbPerSecond[run.run_name.function_name] = it->second.value / 1e6;
        }
    }
    std::map<std::string, double> mbPerSecond;
};

void printTable(const TableReporter& reporter)
{
    const auto get = [&](const std::string& name) {
        const auto it = reporter.mbPerSecond.find(name);
        return it == reporter.mbPerSecond.end() ? 0.0 : it->second;
    };
    std::printf("\nDecoding, MB/s of output (median of the repetitions), %s\n\n",
                bench::machineLine().c_str());
    std::printf("| content | files | bytes | multimedia bytes | -m5 archive | zlib -9 | ours | "
                "ours, plain form | ours, decode only "
                "| ours, window kept | zlib inflate | libdeflate | ours / zlib | ours / libdeflate "
                "| kept / zlib | kept / libdeflate | decode only / zlib | fast / plain |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
                "---:|---:|\n");
    for (const Prepared& p : prepared) {
        const Content& c = *p.content;
        const double ours = get("ours/" + c.name);
        const double plain = get("ours-plain/" + c.name);
        const double decode = get("ours-decode/" + c.name);
        const double kept = get("ours-kept/" + c.name);
        const double zl = get("zlib/" + c.name);
        const double ld = get("libdeflate/" + c.name);
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("| %s | %d | %zu | %llu | %zu | %zu | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f "
                    "| %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n",
                    c.name.c_str(), c.files, c.raw.size(),
                    static_cast<unsigned long long>(c.multimediaBytes), c.archive.size(),
                    p.zlib9.size(), ours, plain, decode, kept, zl, ld, ratio(ours, zl),
                    ratio(ours, ld), ratio(kept, zl), ratio(kept, ld), ratio(decode, zl),
                    ratio(ours, plain));
    }
    if (parts.empty())
        return;
    const double ours = get("ours/corpus-parts");
    const double decode = get("ours-decode/corpus-parts");
    const double zl = get("zlib/corpus-parts");
    const double ld = get("libdeflate/corpus-parts");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nThe corpus in %zu parts (its top-level folders, each its own archive), "
                "MB/s, in the same run\n\n",
                parts.size());
    std::printf("| content | bytes | ours | ours, decode only | zlib inflate | libdeflate "
                "| ours / zlib | ours / libdeflate |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    std::printf("| corpus-parts | %llu | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f |\n",
                static_cast<unsigned long long>(partBytes), ours, decode, zl, ld, ratio(ours, zl),
                ratio(ours, ld));
}

}  // namespace

// One decode of one content by one codec (with p null, of the corpus's
// parts one after the other); callgrind.sh counts the instructions of this
// function alone, so that making the inputs does not count.
extern "C" __attribute__((noinline)) std::uint64_t
kelmira_measured_decode(const char* codec, const Prepared* p, Bytes* out,
                        libdeflate_decompressor* d)
{
    const std::string name = codec;
    if (p == nullptr)
        return decodeParts(name, *out, d);
    if (name == "ours")
        return decodeOurs(*p->content, false);
    if (name == "ours-plain")
        return decodeOurs(*p->content, true);
    if (name == "ours-decode")
        return decodeOurs(*p->content, false, false);
    if (name == "ours-bytewise") {
        // As on a processor without SSE2: the multimedia bytes one at a time.
        const unpack::AudioRoundsForm* forms = nullptr;
        unpack::audioRoundsForms(&forms);
        unpack::chooseAudioRounds(forms[0]);
        return decodeOurs(*p->content, false);
    }
    if (name == "zlib")
        return decodeZlib(*p, *out);
    if (name == "libdeflate")
        return decodeLibdeflate(d, *p, *out);
    std::fprintf(stderr, "unknown codec %s\n", codec);
    std::exit(2);
}

int main(int argc, char** argv)
{
    std::string dataDir;
    std::string onceCodec;
    std::string onceContent;
    bool withParts = false;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (std::strcmp(argv[i], "--once") == 0 && i + 2 < argc) {
            onceCodec = argv[++i];
            onceContent = argv[++i];
        } else if (std::strcmp(argv[i], "--parts") == 0) {
            withParts = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (dataDir.empty()) {
        std::fprintf(stderr, "usage: decode_bench --data DIR [--parts] [--once CODEC CONTENT] "
                             "[benchmark options]\n");
        return 2;
    }
    contents = bench::loadContents(dataDir);
    for (const Content& c : contents) {
        if (!onceContent.empty() && c.name != onceContent)
            continue;
        prepared.push_back({&c, compressZlib9(c.raw)});
    }

    if (onceContent == "corpus-parts") {
        prepareParts(dataDir);
        Bytes out(largestPart);
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        const std::uint64_t bytes = kelmira_measured_decode(onceCodec.c_str(), nullptr, &out, d);
        libdeflate_free_decompressor(d);
        std::printf("output bytes: %llu\n", static_cast<unsigned long long>(bytes));
        return 0;
    }
    if (!onceCodec.empty()) {
        if (prepared.empty()) {
            std::fprintf(stderr, "no content named %s\n", onceContent.c_str());
            return 2;
        }
        Bytes out(prepared[0].content->raw.size());
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        const std::uint64_t bytes =
            kelmira_measured_decode(onceCodec.c_str(), &prepared[0], &out, d);
        libdeflate_free_decompressor(d);
        std::printf("output bytes: %llu\n", static_cast<unsigned long long>(bytes));
        return 0;
    }

    for (const Prepared& p : prepared) {
        const Prepared* pp = &p;
        benchmark::RegisterBenchmark(("ours/" + p.content->name).c_str(), runOurs, pp, false, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours-plain/" + p.content->name).c_str(), runOurs, pp, true,
                                     true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours-decode/" + p.content->name).c_str(), runOurs, pp, false,
                                     false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours-kept/" + p.content->name).c_str(), runOursWindowKept,
                                     pp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib/" + p.content->name).c_str(), runZlib, pp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libdeflate/" + p.content->name).c_str(), runLibdeflate, pp)
            ->Unit(benchmark::kMillisecond);
    }
    if (withParts) {
        prepareParts(dataDir);
        for (const char* codec : {"ours", "ours-decode", "zlib", "libdeflate"})
            benchmark::RegisterBenchmark((std::string(codec) + "/corpus-parts").c_str(), runParts,
                                         codec)
                ->Unit(benchmark::kMillisecond);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();
    return 0;
}
