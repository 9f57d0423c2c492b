// Host tool of the build: writes the sample product's picture and sound, so
// that no binary data sits in the repository.
//
//   make_media bmp OUT WIDTH HEIGHT   an uncompressed 24-bit BMP: a sky
//                                     gradient with a dish-like disc
//   make_media wav OUT MILLISECONDS   an 8-bit mono PCM WAV at 11025 Hz: a
//                                     two-tone chime that fades out
//
// The output depends on the arguments only. Portable C++, no platform header.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putTag(std::vector<unsigned char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

std::vector<unsigned char> makeBitmap(int width, int height)
{
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<unsigned char> out;
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, 14 + 40 + pixelBytes);
    put32(out, 0);
    put32(out, 14 + 40);
    // BITMAPINFOHEADER: bottom-up rows, BI_RGB
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);

    const int cx = width * 2 / 3;
    const int cy = height / 2;
    const int radius = height / 3;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // top-down coordinate of this bottom-up row
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            unsigned char blue = static_cast<unsigned char>(255 - y * 128 / height);
            unsigned char green = static_cast<unsigned char>(96 + y * 96 / height);
            unsigned char red = static_cast<unsigned char>(x * 64 / width);
            const int dx = x - cx;
            const int dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius) {
                red = green = blue = static_cast<unsigned char>(200 + (dx + dy) / 4);
            }
            out.push_back(blue);
            out.push_back(green);
            out.push_back(red);
            written += 3;
        }
        for (; written < rowBytes; ++written) {
            out.push_back(0);
        }
    }
    return out;
}

std::vector<unsigned char> makeSound(int milliseconds)
{
    const std::uint32_t rate = 11025;
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::vector<unsigned char> out;
    putTag(out, "RIFF");
    put32(out, 36 + samples);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    put32(out, rate);  // bytes per second
    put16(out, 1);     // block align
    put16(out, 8);     // bits per sample
    putTag(out, "data");
    put32(out, samples);
    const double pi = 3.14159265358979323846;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tone = i < samples / 2 ? 660.0 : 880.0;
        const double fade = 1.0 - static_cast<double>(i) / samples;
        const double value = std::sin(2 * pi * tone * t) * fade * 100.0;
        out.push_back(static_cast<unsigned char>(128 + static_cast<int>(std::lround(value))));
    }
    if (samples % 2 != 0) {
        out.push_back(0);  // RIFF chunks are padded to an even size
    }
    return out;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: make_media bmp OUT WIDTH HEIGHT | make_media wav OUT MILLISECONDS\n");
    return 2;
}

bool positive(const char* text, int limit, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > limit) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return usage();
    }
    const std::string kind = argv[1];
    std::vector<unsigned char> data;
    int width = 0;
    int height = 0;
    int milliseconds = 0;
    if (kind == "bmp" && argc == 5 && positive(argv[3], 4096, width) &&
        positive(argv[4], 4096, height)) {
        data = makeBitmap(width, height);
    } else if (kind == "wav" && argc == 4 && positive(argv[3], 60000, milliseconds)) {
        data = makeSound(milliseconds);
    } else {
        return usage();
    }
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_media: cannot create %s\n", argv[2]);
        return 1;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "make_media: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
