/*
 * Builds the inputs that the decoding benchmarks share: a corpus read from disk, plus text and
 * sound generated from fixed seeds. Each set of entries is put in archive order, joined into the
 * raw bytes, and digested to find a cached archive in the data folder; on a miss the writer packs
 * the entries and the result is stored for the next run. Ordering has to come first, since raw
 * bytes, digest and archive must all describe the same sequence. A missing corpus or an unknown
 * content name ends the process with status 2.
 */
#include "bench_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "archive/archive_source.h"
#include "archive/solid_walk.h"
#include "pack/archive_writer.h"
#include "source_tree.h"

namespace bench {

namespace {

namespace writer = pack;

// A 64-bit xorshift generator. The state must start nonzero, because zero maps to itself and the
// sequence would stay at zero.
struct Rng {
    std::uint64_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
    // Dividing by 2^32 keeps the result in [0, 1): the largest draw, 4294967295, still gives less
    // than 1.
    double unit() { return next() / 4294967296.0; }
};

// Words made of syllables, drawn with a Zipf-like skew, in sentences and
// paragraphs: text whose matches are short and scattered, as in prose.
Bytes generatedText(std::size_t size)
{
    static const char* syllables[] = {"ka",  "lo",  "mir", "en",  "tra", "sel", "on",  "vi",
                                      "der", "an",  "ti",  "us",  "re",  "mo",  "ga",  "pul",
                                      "is",  "ne",  "cor", "da",  "fe",  "li",  "sta", "bo",
                                      "ri",  "qua", "ne",  "sum", "ex",  "po"};
    // The seed is fixed so that the text, and with it the digest in the cache name, repeats from
    // run to run. Changing the seed, the syllables or the order of draws leads to a new archive.
    Rng rng{0x5EED1234};
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        const int n = 1 + static_cast<int>(rng.next() % 4);
        for (int k = 0; k < n; ++k)
            w += syllables[rng.next() % (sizeof syllables / sizeof *syllables)];
        words.push_back(w);
    }
    Bytes out;
    // The loop can overshoot by one word and its punctuation, at most 12 letters and 5 marks, so
    // the margin avoids a reallocation; the final resize cuts the text to exactly size bytes.
    out.reserve(size + 200);
    bool capital = true;
    while (out.size() < size) {
        // Zipf-like: index = floor(N^u) - 1 favours the first words.
        const std::size_t index = static_cast<std::size_t>(std::pow(3000.0, rng.unit())) - 1;
        std::string w = words[index % words.size()];
        if (capital)
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        capital = false;
        out.insert(out.end(), w.begin(), w.end());
        const std::uint32_t r = rng.next() % 100;
        if (r < 8) {
            out.push_back('.');
            capital = true;
            // About one sentence in six ends a paragraph; continue skips the space, so the next
            // line starts with its capital.
            if (rng.next() % 6 == 0) {
                out.push_back('\r');
                out.push_back('\n');
                out.push_back('\r');
                out.push_back('\n');
                continue;
            }
        } else if (r < 13) {
            out.push_back(',');
        }
        out.push_back(' ');
    }
    out.resize(size);
    return out;
}

// Appends the low `bytes` bytes of v, lowest first: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
// The count must not exceed 4, as a 32-bit value can't be shifted by 32 or more.
void putLe(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// 16-bit stereo at 44.1 kHz: chords with vibrato under a moving envelope,
// the two channels apart in phase, with a little noise.
Bytes generatedWave(std::size_t frames)
{
    Rng rng{0xA0D10};
    Bytes data;
    data.reserve(frames * 4);
    const double kPi = 3.14159265358979323846;
    const double notes[] = {220.0, 277.18, 329.63, 440.0, 196.0, 246.94, 293.66};
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const std::size_t bar = static_cast<std::size_t>(t / 0.75);
        // Each 0.75 s bar starts at full level, 0.35 + 0.65 = 1.0, and decays to about 0.42 by its
        // end.
        const double envelope = 0.35 + 0.65 * std::exp(-std::fmod(t, 0.75) * 3.0);
        for (int c = 0; c < 2; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) {
                // Steps of two through the table pick the chord: bar 0 takes entries 0, 2 and 4,
                // bar 1 takes 1, 3 and 5, wrapping at 7.
                const double f = notes[(bar + static_cast<std::size_t>(k) * 2) % 7];
                v += std::sin(2 * kPi * f * t * (1.0 + 0.002 * std::sin(2 * kPi * 5 * t)) +
                              c * 0.7 * (k + 1));
            }
            // The average of three sines stays within 1, so a sample is at most 12000 + 150 in
            // size and fits 16 bits without clipping. The mask below then keeps its two's
            // complement form: -1 is stored as FF FF.
            v = v / 3.0 * envelope * 12000.0 + (rng.unit() - 0.5) * 300.0;
            putLe(data,
                  static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v))) & 0xFFFF,
                  2);
        }
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, plus the samples.
    putLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    const char* fmt = "WAVEfmt ";
    out.insert(out.end(), fmt, fmt + 8);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, 44100 * 4, 4);
    putLe(out, 4, 2);
    putLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Returns false, with out untouched, only when the file can't be opened; an empty file counts as
// read.
bool readFile(const std::string& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

// The cached archive is used only when it was made from the same entries:
// its name carries a digest of them.
std::uint64_t digestOf(const std::vector<writer::ArchiveInput>& entries)
{
    std::uint64_t h = 1469598103934665603ull;
    // Xor before multiply makes each byte's effect depend on its position, so the same entries in
    // another order give another digest. The multiplication wraps modulo 2^64 by design of the
    // unsigned type.
    const auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (const writer::ArchiveInput& e : entries) {
        for (char c : e.name)
            mix(static_cast<std::uint8_t>(c));
        mix(e.directory ? 1 : 0);
        for (std::uint8_t b : e.data)
            mix(b);
        for (int i = 0; i < 4; ++i)
            mix(static_cast<std::uint8_t>(e.dosTime >> (8 * i)));
    }
    return h;
}

Content makeContent(const std::string& name, std::vector<writer::ArchiveInput> entries,
                    const std::string& dataDir)
{
    writer::orderEntries(entries);
    Content c;
    c.name = name;
    for (const writer::ArchiveInput& e : entries) {
        if (!e.directory)
            ++c.files;
        c.raw.insert(c.raw.end(), e.data.begin(), e.data.end());
    }
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(digestOf(entries)));
    // The digest covers the entries alone, so a change to the writer options below needs a change
    // to the "-m5-" part of the name too, or old archives would still be used.
    const std::string base = dataDir + "/" + name + "-m5-" + digest;
    Bytes stats;
    // Both files must open for a hit. The archive is written before its .mm file, so a run stopped
    // between the two is a miss next time, and c.archive is simply replaced.
    if (readFile(base + ".rar", c.archive) && readFile(base + ".mm", stats)) {
        c.multimediaBytes =
            std::strtoull(std::string(stats.begin(), stats.end()).c_str(), nullptr, 10);
        return c;
    }
    std::fprintf(stderr, "writing %s.rar (kelpack a -m5, %zu bytes)...\n", base.c_str(),
                 c.raw.size());
    writer::WriterOptions options;
    options.method = 5;
    options.solid = true;
    writer::WriterStats ws;
    c.archive = writer::buildArchive(entries, options, ws);
    c.multimediaBytes = ws.multimediaBytes;
    writeFile(base + ".rar", c.archive);
    const std::string mm = std::to_string(ws.multimediaBytes);
    writeFile(base + ".mm", Bytes(mm.begin(), mm.end()));
    return c;
}

// The corpus folder's entries, with fixed times: the archives, and so their
// cache, depend on the bytes only.
std::vector<writer::ArchiveInput> corpusEntries(const std::string& dataDir)
{
    const std::string corpusDir = dataDir + "/corpus";
    struct stat st {};
    if (stat(corpusDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "no corpus at %s: run bench/compression/make_corpus.py %s first\n",
                     corpusDir.c_str(), corpusDir.c_str());
        std::exit(2);
    }
    std::vector<writer::ArchiveInput> corpus;
    std::string error;
    if (!kelpack::gatherEntries({corpusDir}, "", corpus, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    // The digest includes dosTime, so real file times would force a new archive whenever the
    // corpus was written again with the same bytes.
    for (writer::ArchiveInput& e : corpus)
        e.dosTime = 0x21000000;
    return corpus;
}

}  // namespace

std::vector<Content> loadContents(const std::string& dataDir)
{
    std::vector<Content> all;
    all.push_back(makeContent("corpus", corpusEntries(dataDir), dataDir));
    all.push_back(makeContent(
        "text", {{"Docs\\manual.txt", false, generatedText(6u << 20), 0x21000000}}, dataDir));
    // 760000 frames of 4 bytes and a 44-byte header make 3040044 bytes, about 17 seconds of sound.
    all.push_back(makeContent(
        "audio", {{"Sounds\\theme.wav", false, generatedWave(760000), 0x21000000}}, dataDir));
    return all;
}

std::vector<Content> loadCorpusParts(const std::string& dataDir)
{
    std::vector<writer::ArchiveInput> corpus = corpusEntries(dataDir);
    writer::orderEntries(corpus);
    // Archive order puts the folders first and sorts the files by name, so
    // the parts, by folder name, hold the files in the corpus's order.
    std::map<std::string, std::vector<writer::ArchiveInput>> byFolder;
    // A name without a backslash is its own key, since substr then takes the whole name. The key
    // is copied before push_back moves the entry away.
    for (writer::ArchiveInput& e : corpus)
        byFolder[e.name.substr(0, e.name.find('\\'))].push_back(std::move(e));
    std::vector<Content> parts;
    for (auto& [folder, entries] : byFolder) {
        // A folder holding only directory entries gives no part, as there is no file in it to
        // decode.
        const bool hasFiles =
            std::any_of(entries.begin(), entries.end(),
                        [](const writer::ArchiveInput& e) { return !e.directory; });
        if (hasFiles)
            parts.push_back(makeContent("corpus-" + folder, std::move(entries), dataDir));
    }
    return parts;
}

// The reference points into `all`, which must outlive it and not be resized meanwhile.
const Content& contentNamed(const std::vector<Content>& all, const std::string& name)
{
    for (const Content& c : all)
        if (c.name == name)
            return c;
    std::fprintf(stderr, "no content named %s\n", name.c_str());
    std::exit(2);
}

std::string machineLine()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::string model = "unknown CPU";
    while (std::getline(in, line)) {
        // The first processor's entry is enough. Where the file or the entry is absent, the loop
        // ends without a match and the model stays "unknown CPU".
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos)
                model = line.substr(colon + 2);
            break;
        }
    }
    std::ostringstream out;
    out << model << ", " << std::thread::hardware_concurrency() << " CPUs";
    return out.str();
}

}  // namespace bench
