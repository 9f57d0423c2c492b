// The decoder's multimedia runs: the bytes of a multimedia entry between
// the outer loop's tests (fast_loop.cpp), on copies of the channel records
// (AudioRun), whole rounds of channels in vector lanes where the
// processor has them (audio_rounds.h), and in long entries two codes per
// lookup (pair tables).

#include "unpack/audio_loop.h"

#include <cstring>

#include "format/lz_alphabet.h"
#include "unpack/audio_predictor.h"
#include "unpack/audio_rounds.h"
#include "unpack/bit_window.h"
#include "unpack/decode_table.h"

namespace unpack {
namespace {

using rar20::kWindowMask;

AudioRun audioRun;

// Two multimedia codes in one lookup. For channel c, every value of the
// next kPairBits bits gives the residuals of the two codes they begin with,
// the first by c's table and the second by the next channel's, when both
// lie within those bits and neither is the new-tables code; else 0 (see
// pairEntry for the layout).
//
// The entries come from the quick tables: a code of kQuickBits bits or
// fewer is found by its own bits alone, whatever follows them (see
// buildQuickTable), so the second code is looked up with the bits past the
// pair's end taken as zeros and kept only if it ends within the pair. The
// tables are made again whenever the quick tables or the channel count
// differ from those they were made from.
struct PairTables {
    std::int32_t channelCount = 0;
    std::uint16_t madeFrom[rar20::kMaxChannels][1u << kQuickBits];
    std::uint32_t entries[rar20::kMaxChannels][1u << kPairBits];
};
PairTables pairTables;

void makePairTable(const DecodeTable& first, const DecodeTable& second, std::uint32_t* entries)
{
    constexpr std::uint32_t kMask = (1u << kPairBits) - 1;
    constexpr std::uint32_t kToQuick = kPairBits - kQuickBits;
    for (std::uint32_t bits = 0; bits <= kMask; ++bits) {
        entries[bits] = 0;
        const std::uint32_t one = first.quick[bits >> kToQuick];
        const std::uint32_t oneLength = one & 15;
        if (one == 0 || (one >> 4) == rar20::kAudioNewTables || oneLength >= kPairBits)
            continue;
        const std::uint32_t two = second.quick[((bits << oneLength) & kMask) >> kToQuick];
        const std::uint32_t length = oneLength + (two & 15);
        if (two == 0 || (two >> 4) == rar20::kAudioNewTables || length > kPairBits)
            continue;
        entries[bits] = pairEntry(length, one >> 4, two >> 4);
    }
}

// Making the tables costs about as much as decoding a few thousand bytes,
// and they last only until the next table set: they are made (when they are
// not current) only while at least this many bytes of the entry are still
// due, and the channels go without them otherwise.
constexpr std::int32_t kPairTablesFrom = 1 << 17;

// Makes the pair tables for the current tables when they are not, and hands
// each channel its own, or none.
void preparePairTables(const UnpackState& s, std::int32_t remaining)
{
    const std::int32_t channels = s.channelCount;
    if (remaining < kPairTablesFrom) {
        for (std::int32_t c = 0; c < channels; ++c)
            audioRun.channel(c).pairs = nullptr;
        return;
    }
    bool current = pairTables.channelCount == channels;
    for (std::int32_t c = 0; current && c < channels; ++c)
        current = std::memcmp(pairTables.madeFrom[c], s.audioTables[c].quick,
                              sizeof pairTables.madeFrom[c]) == 0;
    if (!current) {
        for (std::int32_t c = 0; c < channels; ++c) {
            std::memcpy(pairTables.madeFrom[c], s.audioTables[c].quick,
                        sizeof pairTables.madeFrom[c]);
            makePairTable(s.audioTables[c], s.audioTables[(c + 1) % channels],
                          pairTables.entries[c]);
        }
        pairTables.channelCount = channels;
    }
    for (std::int32_t c = 0; c < channels; ++c)
        audioRun.channel(c).pairs = pairTables.entries[c];
}

// Multimedia bytes, as runLzSymbols runs LZ symbols; also stops at the
// window's end, where writePos wraps. audioRun.begin() has succeeded.
//
// The bytes go in segments that end where a channel adapts its weights, so
// that the loop over a segment's bytes makes no call and keeps no byte
// count: it follows the ring of channels and spends two budgets, bytes and
// bits, each tested with one subtraction.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool runAudioBytes(LoopPosition& io)
{
    using Channel = AudioRun::Channel;
    UnpackState& s = unpackState;
    std::uint8_t* const window = s.window;
    std::int32_t budget = runBudget(s, io.writePos, io.remaining);
    const std::int32_t toEnd = static_cast<std::int32_t>(kWindowMask - io.writePos);
    if (toEnd < budget)
        budget = toEnd;
    // The first byte goes without the tests, the next ones while the budget lasts.
    std::uint32_t allowed = static_cast<std::uint32_t>(budget < 0 ? 0 : budget) + 1;
    // The run stops after the code that ends past lastRunStart.
    const std::int32_t lastAt = lastRunStart(s);
    std::uint8_t* const start = window + io.writePos;
    std::uint8_t* out = start;
    BitWindow in(s.inputBuffer, io.at);

    preparePairTables(s, io.remaining);
    std::int32_t channelDelta = s.channelDelta;
    const std::int32_t firstChannel = s.currentChannel;
    const std::int32_t channels = s.channelCount;
    // Whole rounds first where a vector form runs them; the bytes below go
    // on from where they stopped, on the same channel.
    std::uint32_t madeInRounds = 0;
    if (const AudioRounds rounds = chosenAudioRounds().run; rounds != nullptr && channels >= 2) {
        AudioRoundsRun r{&in, out, allowed, lastAt, firstChannel, channels, channelDelta};
        madeInRounds = rounds(audioRun, r);
        out = r.out;
        allowed -= madeInRounds;
        channelDelta = r.channelDelta;
    }
    // The adaptations come at the same places in every 32 x channels bytes:
    // the next one is at byte nextAdaptation of the run (from 1).
    const AudioRun::Schedule schedule = audioRun.adaptations(firstChannel, channels);
    std::int32_t adaptationIndex = 0;
    std::uint32_t nextAdaptation = schedule.at[0];
    std::uint32_t made = 0;
    Channel* c = &audioRun.channel(firstChannel);
    bool newTables = false;
    bool stop = false;
    while (!stop) {
        std::uint32_t segment = nextAdaptation - made;
        segment = allowed < segment ? allowed : segment;
        // The run stops after the code that ends past lastAt. A code has at
        // most 15 bits, so that many codes cannot reach it: they go without
        // the test, which follows the segment. Within 15 bits of it the
        // segments are one code long.
        const std::int32_t bitsLeft = lastAt - static_cast<std::int32_t>(in.position());
        const std::uint32_t safe = bitsLeft >= 15 ? static_cast<std::uint32_t>(bitsLeft / 15) : 1;
        segment = safe < segment ? safe : segment;
        std::uint8_t* const segmentStart = out;
        std::uint32_t count = segment;
        do {
            in.refillBelow(15);  // a code has at most 15 bits, a pair kPairBits
            const std::uint32_t pair =
                count >= 2 && c->pairs != nullptr ? c->pairs[in.peek16() >> (16 - kPairBits)] : 0;
            if (pair != 0) {
                in.skip(pairLength(pair));
                *out++ = AudioRun::stepOn(*c, channelDelta, pairFirst(pair));
                c = c->next;
                *out++ = AudioRun::stepOn(*c, channelDelta, pairSecond(pair));
                c = c->next;
                count -= 2;
                continue;
            }
            const std::uint32_t entry = decodePackedInline(*c->table, in.peek16());
            in.skip(entry & 15);
            const std::uint32_t symbol = entry >> 4;
            if (symbol == rar20::kAudioNewTables) {
                newTables = true;
                stop = true;
                break;
            }
            *out++ = AudioRun::stepOn(*c, channelDelta, symbol);
            c = c->next;
            --count;
        } while (count != 0);
        if (static_cast<std::int32_t>(in.position()) > lastAt)
            stop = true;

        const std::uint32_t segmentMade = static_cast<std::uint32_t>(out - segmentStart);
        made += segmentMade;
        if (made == nextAdaptation) {
            AudioRun::adapt(audioRun.channel(schedule.who[adaptationIndex]));
            const std::uint32_t round = nextAdaptation - schedule.at[adaptationIndex];
            if (++adaptationIndex == channels) {
                adaptationIndex = 0;
                nextAdaptation = round + schedule.period + schedule.at[0];
            } else {
                nextAdaptation = round + schedule.at[adaptationIndex];
            }
        }
        allowed -= segmentMade;
        if (allowed == 0)
            stop = true;
    }
    audioRun.countBytes(firstChannel, channels, made);
    const std::int32_t channel = static_cast<std::int32_t>(c - &audioRun.channel(0));
    s.channelDelta = channelDelta;
    s.currentChannel = channel;
    audioRun.end(s);
    io.at = in.position();
    io.writePos = (io.writePos + madeInRounds + made) & kWindowMask;
    io.remaining -= static_cast<std::int32_t>(madeInRounds + made);
    return newTables;
}

// One multimedia byte by predictStep on the channel records themselves:
// for records that decoding never leaves (set by hand), which audioRun
// refuses; the step brings them back into range.
bool stepAudioByte(LoopPosition& io)
{
    UnpackState& s = unpackState;
    BitWindow in(s.inputBuffer, io.at);
    const std::uint32_t entry =
        decodePackedInline(s.audioTables[s.currentChannel & 3], in.peek16());
    in.skip(entry & 15);
    io.at = in.position();
    const std::uint32_t symbol = entry >> 4;
    if (symbol == rar20::kAudioNewTables)
        return true;
    s.window[io.writePos] = predictStep(s.audioChannels[s.currentChannel], s.channelDelta, symbol);
    io.writePos = (io.writePos + 1) & kWindowMask;
    --io.remaining;
    if (++s.currentChannel >= s.channelCount)
        s.currentChannel = 0;
    return false;
}

}  // namespace

bool runAudioSymbols(LoopPosition& io)
{
    if (audioRun.begin(unpackState))
        return runAudioBytes(io);
    return stepAudioByte(io);
}

}  // namespace unpack
