#include "support/sample_archive.h"

#include <algorithm>
#include <cmath>

#include "support/bit_writer.h"

namespace testsupport {

namespace {

const char kReadme[] = "Kelmira receives and shows satellite television.\r\n"
                       "Kelmira records satellite television to the timeshift buffer.\r\n"
                       "Kelmira shows the satellite channels of every card.\r\n";

const char kLicence[] = "Sample product. Not for distribution.\r\n";

const char kSettings[] =
    "[Settings]\r\nCurDeviceFile=Modules\\boot\\24\\card.Device\r\n"
    "SoftwareRender=0\r\n[Settings2]\r\nKelmira receives and shows satellite channels.\r\n";

Bytes waveform()
{
    // Two interleaved channels of a slow wave, as 8-bit samples.
    Bytes data;
    for (int i = 0; i < 200; ++i) {
        data.push_back(static_cast<std::uint8_t>(128 + 90 * std::sin(i * 0.07)));
        data.push_back(static_cast<std::uint8_t>(128 + 40 * std::cos(i * 0.11) + (i % 3)));
    }
    return data;
}

struct Token {
    bool match;
    unsigned value;  // literal byte or match length
    std::uint32_t distance;
};

// Greedy LZ parse of `data` against everything the solid stream produced
// before it (`history`).
std::vector<Token> parse(const Bytes& history, const Bytes& data)
{
    Bytes all = history;
    all.insert(all.end(), data.begin(), data.end());
    std::vector<Token> tokens;
    for (std::size_t pos = history.size(); pos < all.size();) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        for (std::size_t from = pos > 4096 ? pos - 4096 : 0; from < pos; ++from) {
            std::size_t length = 0;
            while (pos + length < all.size() && length < 200 &&
                   all[from + length] == all[pos + length])
                ++length;
            if (length >= bestLength) {
                bestLength = length;
                bestDistance = pos - from;
            }
        }
        if (bestLength >= 3) {
            tokens.push_back({true, static_cast<unsigned>(bestLength),
                              static_cast<std::uint32_t>(bestDistance)});
            pos += bestLength;
        } else {
            tokens.push_back({false, all[pos], 0});
            ++pos;
        }
    }
    return tokens;
}

// Uniform-length LZ tables for the tokens (and 269, so that a later entry
// can switch tables).
Lengths lzLengthsFor(const std::vector<Token>& tokens)
{
    std::vector<unsigned> main = {269};
    std::vector<unsigned> distances;
    for (const Token& t : tokens) {
        if (t.match) {
            main.push_back(270 + lengthSlot(t.value - 3).slot);
            distances.push_back(distanceSlot(t.distance).slot);
        } else {
            main.push_back(t.value);
        }
    }
    for (auto* list : {&main, &distances}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    Lengths lengths = uniformLengths(kMainSymbols, main);
    const Lengths distance = uniformLengths(kDistanceSymbols, distances);
    lengths.insert(lengths.end(), distance.begin(), distance.end());
    lengths.resize(kLzTableSize, 0);
    return lengths;
}

void emit(Rar20Writer& w, const std::vector<Token>& tokens)
{
    for (const Token& t : tokens) {
        if (t.match)
            w.match(t.value, t.distance);
        else
            w.literal(static_cast<std::uint8_t>(t.value));
    }
}

}  // namespace

std::vector<SampleEntry> sampleEntries()
{
    return {
        {"Kelmira", true, {}},
        {"Kelmira\\Docs", true, {}},
        {"Kelmira\\readme.txt", false, bytesOf(kReadme)},
        {"Kelmira\\Docs\\licence.txt", false, bytesOf(kLicence)},
        {"Kelmira\\Kelmira.ini", false, bytesOf(kSettings)},
        {"Kelmira\\Docs\\tone.raw", false, waveform()},
        {"Kelmira\\notes.txt", false, bytesOf(std::string(kReadme) + kLicence)},
    };
}

Bytes sampleArchive()
{
    const std::vector<SampleEntry> entries = sampleEntries();
    const std::uint32_t time = dosTime(2004, 6, 15, 12, 30, 0);
    ArchiveBuilder archive;
    archive.setSolid(true);
    for (const SampleEntry& e : entries) {
        if (!e.directory)
            continue;
        FileHeaderFields f;
        f.name = e.name;
        f.flags = flags::kHasData | flags::kDirectory;
        f.attributes = 0x10;
        f.fileTime = time;
        archive.file(f);
    }

    Rar20Writer w;
    Bytes history;  // what the solid stream has produced so far
    const auto packed = [&](const SampleEntry& e, const Bytes& stream, bool first) {
        FileHeaderFields f;
        f.name = e.name;
        f.flags = static_cast<std::uint16_t>(f.flags | (first ? 0 : flags::kSolid));
        f.packSize = static_cast<std::uint32_t>(stream.size());
        f.unpSize = static_cast<std::uint32_t>(e.data.size());
        f.fileCrc = crc32(e.data);
        f.fileTime = time;
        f.method = kMethodPacked;
        archive.file(f, stream);
        history.insert(history.end(), e.data.begin(), e.data.end());
    };

    // readme.txt: the first file, which resets the decoder and reads tables.
    {
        const SampleEntry& e = entries[2];
        const std::vector<Token> tokens = parse(history, e.data);
        w.lzTables(lzLengthsFor(tokens));
        emit(w, tokens);
        packed(e, w.finishEntry(), true);
    }
    // licence.txt: stored; it does not touch the decoder.
    {
        const SampleEntry& e = entries[3];
        FileHeaderFields f;
        f.name = e.name;
        f.flags = static_cast<std::uint16_t>(f.flags | flags::kSolid);
        f.packSize = f.unpSize = static_cast<std::uint32_t>(e.data.size());
        f.fileCrc = crc32(e.data);
        f.fileTime = time;
        archive.file(f, e.data);
    }
    // Kelmira.ini: solid, new tables first, matches back into readme.txt.
    {
        const SampleEntry& e = entries[4];
        const std::vector<Token> tokens = parse(history, e.data);
        w.newTables();
        w.lzTables(lzLengthsFor(tokens));
        emit(w, tokens);
        packed(e, w.finishEntry(), false);
    }
    // tone.raw: solid, switches to a two-channel multimedia set; after its
    // last byte comes the new-tables code and the LZ set of notes.txt, which
    // the decoder reads at the end of this entry.
    const std::vector<Token> notesTokens = [&] {
        Bytes after = history;
        after.insert(after.end(), entries[5].data.begin(), entries[5].data.end());
        return parse(after, entries[6].data);
    }();
    {
        const SampleEntry& e = entries[5];
        w.newTables();
        w.audioTables(2, Lengths(2 * kAudioSymbols, 9));
        w.audioBytes(e.data);
        w.audioSymbol(256);
        w.lzTables(lzLengthsFor(notesTokens));
        packed(e, w.finishEntry(), false);
    }
    // notes.txt: solid, decodes with the tables read at the end of tone.raw.
    {
        const SampleEntry& e = entries[6];
        emit(w, notesTokens);
        packed(e, w.finishEntry(), false);
    }
    return archive.bytes();
}

}  // namespace testsupport
