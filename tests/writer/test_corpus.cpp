/*
 * Builds the test inputs in memory from a size and a seed, with no files read. The noise in them
 * comes from one small generator that each function starts afresh from its seed, so equal
 * arguments give equal bytes and no state is shared between calls. The sound and picture makers
 * write a real header in little-endian fields and then the samples or pixels.
 */
#include "test_corpus.h"

#include <cmath>

namespace writer_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A xorshift generator. The state must not be 0: shifting and xoring 0 gives 0 again, and every
// later value would be 0.
struct Rng {
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Lowest byte first: 22050 (0x5622) in 4 bytes becomes 22 56 00 00. At most 4 bytes, since a shift
// by 32 is undefined.
void putLe(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    Rng rng{seed * 2654435761u + 1};
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng.next() >> 24);
    return out;
}

Bytes englishLikeText(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {
        "the",    "installer", "copies", "files",   "into",   "folder",  "and",     "writes",
        "a",      "log",       "of",     "every",   "step",   "filter",  "module",  "registry",
        "window", "settings",  "value",  "channel", "signal", "tuner",   "with",    "program",
        "guide",  "record",    "time",   "when",    "user",   "selects", "Kelmira", "options"};
    Rng rng{seed * 2246822519u + 7};
    Bytes out;
    out.reserve(size);
    // Counts finished words, not sentences: every 11th is followed by a full stop instead of a
    // space, and every 53rd also by a newline. Each append checks the size, so the last word may
    // be cut short.
    std::size_t sentence = 0;
    while (out.size() < size) {
        const char* w = words[rng.next() % (sizeof words / sizeof *words)];
        for (const char* p = w; *p && out.size() < size; ++p)
            out.push_back(static_cast<std::uint8_t>(*p));
        if (out.size() < size)
            out.push_back(++sentence % 11 == 0 ? '.' : ' ');
        if (sentence % 53 == 0 && out.size() < size)
            out.push_back('\n');
    }
    return out;
}

Bytes repeated(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

Bytes pcmWave(std::size_t samples, int channels, std::uint32_t seed)
{
    Rng rng{seed + 99};
    Bytes out;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples * channels * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make 36.
    putLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, static_cast<std::uint32_t>(channels), 2);
    putLe(out, 22050, 4);
    putLe(out, 22050u * channels * 2, 4);
    putLe(out, static_cast<std::uint32_t>(channels * 2), 2);
    putLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, dataBytes, 4);
    for (std::size_t i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / 22050.0;
            // The channels differ in pitch (220 and 330 Hz) and phase. The peak is at most 6000 +
            // 2500 + 100 = 8600, well inside 16 bits.
            double v = 6000.0 * std::sin(2 * kPi * (220.0 + 110 * c) * t) +
                       2500.0 * std::sin(2 * kPi * 1375.0 * t + c) +
                       static_cast<double>(static_cast<int>(rng.next() % 200) - 100);
            putLe(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) & 0xFFFF, 2);
        }
    }
    return out;
}

Bytes bitmap24(int width, int height, std::uint32_t seed)
{
    Rng rng{seed + 5};
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15, rounded up to 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowBytes * height);
    Bytes out = {'B', 'M'};
    putLe(out, 54 + pixelBytes, 4);
    putLe(out, 0, 4);
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, static_cast<std::uint32_t>(width), 4);
    putLe(out, static_cast<std::uint32_t>(height), 4);
    putLe(out, 1, 2);
    putLe(out, 24, 2);
    putLe(out, 0, 4);
    putLe(out, pixelBytes, 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = x / static_cast<double>(width), fy = y / static_cast<double>(height);
            // One noise value from -3 to 3 serves all three colours of a pixel. The sums stay
            // between 17 and 223, so no byte wraps.
            const int noise = static_cast<int>(rng.next() % 7) - 3;
            out.push_back(static_cast<std::uint8_t>(120 + 100 * std::sin(6 * fx + 2 * fy) + noise));
            out.push_back(static_cast<std::uint8_t>(128 + 90 * std::cos(5 * fy - 3 * fx) + noise));
            out.push_back(static_cast<std::uint8_t>(60 + 150 * fx * fy + noise));
        }
        for (int pad = width * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

// The unit is noise, so long repeats are found only a whole number of periods back. The period
// must not be 0, and a size no larger than the period repeats nothing.
Bytes longPeriodic(std::size_t size, std::size_t period, std::uint32_t seed)
{
    const Bytes unit = randomBytes(period, seed);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = unit[i % period];
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace writer_test
