// Decoding speed of the 32-bit product: our decoder as setup.exe links it
// beside zlib's inflate built for the same target, in one process (run
// under wine on Linux). It reads the archives that the native decode_bench
// keeps in its data folder (<name>-m5-<digest>.rar for corpus, text and
// audio), decodes each once to get its bytes (checked by CRC-32 in the walk),
// compresses those with zlib at level 9, and then times both decoders on
// every content, repetitions alternating between them; medians in MB/s of
// output.
//
//   win32_decode_bench DATA_DIR [REPETITIONS [CONTENT]]
//
// CONTENT (corpus, text or audio) times that one alone, for comparing two
// builds in alternation without the others' time.
// "ours" runs the forms the processor has (as setup.exe chooses them), each
// walk with a window of its own and the entries' output buffers from the
// heap, as setup.exe's one walk has; "ours, window kept" lends one window to
// every walk (the output buffers still come from the heap).
// "ours, memory kept" lends the window and also hands every entry its output
// buffer from memory kept from walk to walk, the footing "zlib inflate" has
// with its output buffer kept from repetition to repetition: then both
// decoders write only into pages touched before, and the ratio compares the
// decoders alone.
// (On a virtual machine the first touch of a fresh page can cost as much as
// decoding a few kilobytes into it; setup.exe pays that once, for its one
// walk, whoever decodes.)
// "zlib, fresh output" is zlib's inflate into a buffer allocated for each
// call, the footing "ours" has, for the ratio on that footing.
// "ours, no vector" forces the byte-wise multimedia loop, as on a processor
// without SSE2.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#endif

#include "archive/archive_source.h"
#include "archive/entry_reader.h"
#include "archive/solid_walk.h"
#include "format/lz_alphabet.h"
#include "unpack/audio_rounds.h"
#include "unpack/unpack.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Content {
    std::string name;
    Bytes archive;
    Bytes raw;
    Bytes zlib9;
};

bool readFile(const std::string& path, Bytes& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    out.clear();
    std::uint8_t buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// The newest <name>-m5-*.rar in `dir`, or empty.
std::string archiveOf(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return {};
    const std::string prefix = name + "-m5-";
    std::string best;
    long long bestTime = -1;
    while (dirent* e = readdir(d)) {
        const std::string file = e->d_name;
        if (file.rfind(prefix, 0) != 0 || file.size() < 4 ||
            file.compare(file.size() - 4, 4, ".rar") != 0)
            continue;
        struct stat st {};
        const std::string path = dir + "/" + file;
        if (stat(path.c_str(), &st) == 0 && static_cast<long long>(st.st_mtime) > bestTime) {
            bestTime = static_cast<long long>(st.st_mtime);
            best = path;
        }
    }
    closedir(d);
    return best;
}

// Every entry delivered (copied out and checked by CRC-32), into `out` when
// it is given; or, with `skip`, none: a solid archive is still decoded whole,
// into the window only.
class Collect : public EntryVisitor {
public:
    Collect(Bytes* out, bool skip) : out_(out), skip_(skip) {}
    EntryChoice choose(const WalkedEntry&) override
    {
        return skip_ ? EntryChoice::Skip : EntryChoice::Extract;
    }
    bool deliver(const WalkedEntry&, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        if (status != EntryStatus::Ok)
            failed = true;
        bytes += size;
        if (out_ != nullptr && data != nullptr)
            out_->insert(out_->end(), data, data + size);
        return true;
    }
    bool failed = false;
    std::uint64_t bytes = 0;

private:
    Bytes* out_;
    bool skip_;
};

// Output buffers from memory kept between walks: one buffer, grown to the
// largest entry, handed to each entry in turn (the walk releases an entry's
// buffer before it takes the next). Only its last 16 bytes are zeroed, as
// the default allocation zeroes only the rounding past the entry: the
// decoder writes every byte of the entry before the buffer is handed on.
struct KeptOutput {
    std::vector<std::uint8_t> memory;
    bool taken = false;

    static std::uint8_t* allocate(std::size_t bytes)
    {
        KeptOutput& k = instance();
        if (k.taken) {
            std::fprintf(stderr, "two output buffers at once: the bench's pool cannot serve\n");
            std::exit(1);
        }
        if (k.memory.size() < bytes)
            k.memory.assign(bytes, 0);  // touched once, here
        std::memset(k.memory.data() + bytes - 16, 0, 16);
        k.taken = true;
        return k.memory.data();
    }
    static void release(std::uint8_t* buffer)
    {
        if (buffer != nullptr)
            instance().taken = false;
    }
    static KeptOutput& instance()
    {
        static KeptOutput k;
        return k;
    }
};

// One walk of the archive.
std::uint64_t decodeOurs(const Content& c, Bytes* keep, bool skip = false)
{
    ArchiveSource source{c.archive.data(), static_cast<std::uint32_t>(c.archive.size()), 0};
    Collect visitor(keep, skip);
    if (walkArchive(source, nullptr, visitor, unpackEntry) != WalkResult::Completed ||
        visitor.failed) {
        std::fprintf(stderr, "our decoder failed on %s\n", c.name.c_str());
        std::exit(1);
    }
    return skip ? c.raw.size() : visitor.bytes;
}

std::uint64_t inflateInto(const Content& c, std::uint8_t* out, std::size_t capacity)
{
    uLongf size = static_cast<uLongf>(capacity);
    if (uncompress(out, &size, c.zlib9.data(), static_cast<uLong>(c.zlib9.size())) != Z_OK ||
        size != c.raw.size()) {
        std::fprintf(stderr, "zlib inflate failed on %s\n", c.name.c_str());
        std::exit(1);
    }
    return size;
}

std::uint64_t decodeZlib(const Content& c, Bytes& out)
{
    return inflateInto(c, out.data(), out.size());
}

// Into a buffer from malloc, not cleared first, as the walk's output
// buffers come (a vector's clearing would add a pass our side does not make).
std::uint64_t decodeZlibFresh(const Content& c)
{
    auto* out = static_cast<std::uint8_t*>(std::malloc(c.raw.size()));
    if (out == nullptr) {
        std::fprintf(stderr, "no memory for zlib's output\n");
        std::exit(1);
    }
    const std::uint64_t size = inflateInto(c, out, c.raw.size());
    std::free(out);
    return size;
}

// MB/s of output over repeated calls for at least `seconds`.
template <typename F>
double speed(F decode, double seconds)
{
    const Clock::time_point start = Clock::now();
    std::uint64_t bytes = 0;
    double elapsed = 0;
    do {
        bytes += decode();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return static_cast<double>(bytes) / elapsed / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string processor()
{
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    unsigned words[12] = {};
    unsigned top = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(0x80000000u, &top, &b, &c, &d) && top >= 0x80000004u) {
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid(0x80000002u + i, &words[4 * i], &words[4 * i + 1], &words[4 * i + 2],
                        &words[4 * i + 3]);
        std::string brand(reinterpret_cast<const char*>(words), sizeof words);
        brand = brand.c_str();
        const std::size_t first = brand.find_first_not_of(' ');
        return first == std::string::npos ? "unknown processor" : brand.substr(first);
    }
#endif
    return "unknown processor";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: win32_decode_bench DATA_DIR [REPETITIONS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string only = argc > 3 ? argv[3] : "";

    const unpack::AudioRoundsForm* forms = nullptr;
    const int formCount = unpack::audioRoundsForms(&forms);
    const unpack::AudioRoundsForm& fastest = unpack::chosenAudioRounds();
    const unpack::AudioRoundsForm& bytewise = forms[0];

    std::vector<Content> contents;
    for (const char* name : {"corpus", "text", "audio"}) {
        if (!only.empty() && only != name)
            continue;
        Content c;
        c.name = name;
        const std::string path = archiveOf(dir, name);
        if (path.empty() || !readFile(path, c.archive)) {
            std::fprintf(stderr, "no %s archive in %s: run the native decode_bench first\n", name,
                         dir.c_str());
            return 2;
        }
        decodeOurs(c, &c.raw);
        uLongf size = compressBound(static_cast<uLong>(c.raw.size()));
        c.zlib9.resize(size);
        if (compress2(c.zlib9.data(), &size, c.raw.data(), static_cast<uLong>(c.raw.size()), 9) !=
            Z_OK) {
            std::fprintf(stderr, "zlib compress2 failed\n");
            return 1;
        }
        c.zlib9.resize(size);
        contents.push_back(std::move(c));
    }
    if (contents.empty()) {
        std::fprintf(stderr, "no content named %s (corpus, text or audio)\n", only.c_str());
        return 2;
    }

    std::printf("Decoding in one 32-bit process, MB/s of output (median of %d repetitions, "
                "alternating), %s; multimedia rounds: %s (forms:",
                repetitions, processor().c_str(), fastest.name);
    for (int f = 0; f < formCount; ++f)
        std::printf(" %s", forms[f].name);
    std::printf("), zlib %s\n\n", zlibVersion());
    std::printf(
        "| content | bytes | ours | ours, window kept | ours, memory kept | ours, decode only "
        "| ours, no vector | zlib inflate | zlib, fresh output | ours / zlib | kept / zlib "
        "| memory kept / zlib | ours / zlib fresh | no vector / zlib |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    Bytes window(rar20::kWindowSize);
    for (const Content& c : contents) {
        Bytes out(c.raw.size());
        std::vector<double> ours;
        std::vector<double> kept;
        std::vector<double> memoryKept;
        std::vector<double> plain;
        std::vector<double> decodeOnly;
        std::vector<double> zlib;
        std::vector<double> zlibFresh;
        for (int r = 0; r < repetitions; ++r) {
            const auto runOurs = [&] {
                unpack::chooseAudioRounds(fastest);
                ours.push_back(speed([&] { return decodeOurs(c, nullptr); }, 0.3));
            };
            const auto runKept = [&] {
                lendWalkWindow(window.data());
                kept.push_back(speed([&] { return decodeOurs(c, nullptr); }, 0.3));
                lendWalkWindow(nullptr);
            };
            const auto runMemoryKept = [&] {
                lendWalkWindow(window.data());
                setOutputAllocator(KeptOutput::allocate, KeptOutput::release);
                memoryKept.push_back(speed([&] { return decodeOurs(c, nullptr); }, 0.3));
                setOutputAllocator(nullptr, nullptr);
                lendWalkWindow(nullptr);
            };
            const auto runPlain = [&] {
                unpack::chooseAudioRounds(bytewise);
                plain.push_back(speed([&] { return decodeOurs(c, nullptr); }, 0.3));
                unpack::chooseAudioRounds(fastest);
            };
            const auto runDecodeOnly = [&] {
                decodeOnly.push_back(speed([&] { return decodeOurs(c, nullptr, true); }, 0.3));
            };
            const auto runZlib = [&] {
                zlib.push_back(speed([&] { return decodeZlib(c, out); }, 0.3));
            };
            const auto runZlibFresh = [&] {
                zlibFresh.push_back(speed([&] { return decodeZlibFresh(c); }, 0.3));
            };
            // The order turns from one repetition to the next.
            if (r % 2 == 0) {
                runOurs();
                runZlib();
                runZlibFresh();
                runKept();
                runMemoryKept();
                runDecodeOnly();
                runPlain();
            } else {
                runPlain();
                runDecodeOnly();
                runMemoryKept();
                runKept();
                runZlibFresh();
                runZlib();
                runOurs();
            }
        }
        if (std::memcmp(out.data(), c.raw.data(), out.size()) != 0) {
            std::fprintf(stderr, "zlib output differs on %s\n", c.name.c_str());
            return 1;
        }
        const double o = median(ours);
        const double k = median(kept);
        const double m = median(memoryKept);
        const double p = median(plain);
        const double d = median(decodeOnly);
        const double z = median(zlib);
        const double f = median(zlibFresh);
        std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | "
                    "%.2f | %.2f "
                    "| %.2f |\n",
                    c.name.c_str(), c.raw.size(), o, k, m, d, p, z, f, o / z, k / z, m / z, o / f,
                    p / z);
        std::fflush(stdout);
    }
    return 0;
}
