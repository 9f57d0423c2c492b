#include "pack/multimedia_trial.h"

#include <cmath>
#include <algorithm>

#include "pack/audio_encoder.h"
#include "pack/stream_plan.h"

namespace pack {

namespace {

// An estimate within this factor of the LZ size earns a run of the
// predictor. The predictor beats the plain differences on smooth sound by
// far more than it loses on anything else. On the benchmark corpus 1.5
// makes the same choices as running the predictor on every chunk; 1.2
// already misses some.
constexpr double kTrialMargin = 1.5;

double entropyBits(const std::uint32_t* counts, std::size_t n)
{
    std::uint64_t total = 0;
    double sum = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (counts[s] != 0) {
            total += counts[s];
            sum += counts[s] * std::log2(static_cast<double>(counts[s]));
        }
    }
    return total == 0 ? 0.0
                      : static_cast<double>(total) * std::log2(static_cast<double>(total)) - sum;
}

std::uint64_t trialBits(const std::uint8_t* data, std::size_t begin, std::size_t end,
                        std::uint32_t channels)
{
    AudioState state;
    AudioCounts counts;
    counts.channels = channels;
    std::uint32_t ch = 0;
    for (std::size_t p = begin; p < end; ++p) {
        ++counts.freq[ch][state.encode(ch, data[p])];
        if (++ch == channels)
            ch = 0;
    }
    return audioBlockBits(counts);
}

}  // namespace

std::uint64_t differenceEstimateBits(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                     std::uint32_t channels)
{
    // Per channel, the first and second differences of its bytes (the
    // channel's first two bytes count as they are), one channel at a time
    // with a stride, so the inner loop has no branch.
    double bits = 0;
    for (std::uint32_t c = 0; c < channels && begin + c < end; ++c) {
        std::uint32_t first[256] = {};
        std::uint32_t second[256] = {};
        std::uint8_t a = 0, b = 0;  // the channel's last two bytes
        for (std::size_t p = begin + c; p < end; p += channels) {
            const std::uint8_t x = data[p];
            ++first[static_cast<std::uint8_t>(x - a)];
            ++second[static_cast<std::uint8_t>(x - 2 * a + b)];
            b = a;
            a = x;
        }
        bits += std::min(entropyBits(first, 256), entropyBits(second, 256));
    }
    return static_cast<std::uint64_t>(bits);
}

MultimediaChoice chooseMultimedia(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                  std::uint64_t lzBits)
{
    MultimediaChoice choice;
    // The predictor must win by more than chance: on noise both ways cost
    // about 8 bits a byte, and a choice that flips from chunk to chunk
    // costs a table set at every flip.
    std::uint64_t bestBits = lzBits - std::min(lzBits, std::max<std::uint64_t>(lzBits / 64, 1024));
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        const double estimate =
            static_cast<double>(differenceEstimateBits(data, begin, end, channels));
        if (estimate > static_cast<double>(lzBits) * kTrialMargin)
            continue;
        const std::uint64_t bits = trialBits(data, begin, end, channels);
        if (bits < bestBits) {
            bestBits = bits;
            choice.multimedia = true;
            choice.channels = channels;
        }
    }
    return choice;
}

}  // namespace pack
