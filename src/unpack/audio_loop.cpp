// The decoder's multimedia runs: the bytes of a multimedia entry between
// the outer loop's tests (fast_loop.cpp), on copies of the channel records
// (AudioRun), whole rounds of channels in vector lanes where the
// processor has them (audio_rounds.h), and in long entries two codes per
// lookup (pair tables).

#include "unpack/always_inline.h"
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
// The entries come from the quick tables, each indexed by its own width
// (at most kQuickBits, below kPairBits): a code no longer than that width
// is found by its own bits alone, whatever follows them (see
// buildQuickTable), so the second code is looked up with the bits past the
// pair's end taken as zeros and kept only if it ends within the pair. The
// tables are made again whenever the quick tables or the channel count
// differ from those they were made from.
struct PairTables {
    std::int32_t channelCount = 0;
    std::uint32_t madeFromBits[rar20::kMaxChannels];
    std::uint16_t madeFrom[rar20::kMaxChannels][1u << kQuickBits];
    std::uint32_t entries[rar20::kMaxChannels][1u << kPairBits];
};
PairTables pairTables;

static_assert(kQuickBits < kPairBits, "a quick table's index is a pair's first bits");

// The table goes by the first code: the 2^(kPairBits - length) values that
// begin with one code share it, and only the second code is looked up per
// value (with the bits after the first taken from the value's rest).
void makePairTable(const DecodeTable& first, const DecodeTable& second, std::uint32_t* entries)
{
    constexpr std::uint32_t kEntries = 1u << kPairBits;
    const std::uint32_t toFirst = kPairBits - first.quickBits;
    const std::uint32_t toSecond = kPairBits - second.quickBits;
    std::uint32_t bits = 0;
    while (bits < kEntries) {
        const std::uint32_t one = first.quick[bits >> toFirst];
        const std::uint32_t oneLength = one & 15;
        // No code within the quick table's bits: one entry's values.
        if (one == 0) {
            std::memset(entries + bits, 0, (std::size_t{1} << toFirst) * sizeof entries[0]);
            bits += 1u << toFirst;
            continue;
        }
        // A code's values start at a multiple of their count (see
        // buildQuickTable), and a quick code is shorter than a pair.
        const std::uint32_t span = 1u << (kPairBits - oneLength);
        if ((one >> 4) == rar20::kAudioNewTables) {
            std::memset(entries + bits, 0, span * sizeof entries[0]);
            bits += span;
            continue;
        }
        const std::uint32_t firstResidual = one >> 4;
        for (std::uint32_t rest = 0; rest < span; ++rest) {
            const std::uint32_t two = second.quick[(rest << oneLength) >> toSecond];
            const std::uint32_t length = oneLength + (two & 15);
            const bool pair =
                two != 0 && (two >> 4) != rar20::kAudioNewTables && length <= kPairBits;
            entries[bits + rest] = pair ? pairEntry(length, firstResidual, two >> 4) : 0;
        }
        bits += span;
    }
}

// Whether channel c's pair table was made from `table` as it is now: the
// same width and the same entries within it (those past it are not the
// table's).
bool madeFrom(std::int32_t c, const DecodeTable& table)
{
    return pairTables.madeFromBits[c] == table.quickBits &&
           std::memcmp(pairTables.madeFrom[c], table.quick,
                       (std::size_t{1} << table.quickBits) * sizeof table.quick[0]) == 0;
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
        current = madeFrom(c, s.audioTables[c]);
    if (!current) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const DecodeTable& table = s.audioTables[c];
            pairTables.madeFromBits[c] = table.quickBits;
            std::memcpy(pairTables.madeFrom[c], table.quick,
                        (std::size_t{1} << table.quickBits) * sizeof table.quick[0]);
            makePairTable(s.audioTables[c], s.audioTables[(c + 1) % channels],
                          pairTables.entries[c]);
        }
        pairTables.channelCount = channels;
    }
    for (std::int32_t c = 0; c < channels; ++c)
        audioRun.channel(c).pairs = pairTables.entries[c];
}

// Where the byte-wise loop stands: what it carries from call to call.
struct BytewiseRun {
    BitWindow in;
    std::uint8_t* out;
    AudioRun::Channel* c;  // the channel of the next byte
    std::int32_t channelDelta;
    std::int32_t lastAt;
    std::int32_t channels;
    bool newTables = false;  // stopped on the new-tables code (consumed)
    bool pastBits = false;   // stopped after the code that ends past lastAt
};

// Multimedia bytes one at a time, at most `allowed` of them, from channel
// r.c on; returns the bytes made (the channels' byte counts added).
//
// The bytes go in segments that end where a channel adapts its weights, so
// that the loop over a segment's bytes makes no call and keeps no byte
// count: it follows the ring of channels and spends two budgets, bytes and
// bits, each tested with one subtraction. The state goes in locals for the
// loop, and back into `r` after it.
KELMIRA_ALWAYS_INLINE std::uint32_t runBytewise(BytewiseRun& r, std::uint32_t allowed)
{
    using Channel = AudioRun::Channel;
    BitWindow in = r.in;
    std::uint8_t* out = r.out;
    Channel* c = r.c;
    std::int32_t channelDelta = r.channelDelta;
    const std::int32_t lastAt = r.lastAt;
    const std::int32_t channels = r.channels;
    const std::int32_t firstChannel = static_cast<std::int32_t>(c - &audioRun.channel(0));
    // The adaptations come at the same places in every 32 x channels bytes:
    // the next one is at byte nextAdaptation of the run (from 1).
    const AudioRun::Schedule schedule = audioRun.adaptations(firstChannel, channels);
    std::int32_t adaptationIndex = 0;
    std::uint32_t nextAdaptation = schedule.at[0];
    std::uint32_t made = 0;
    bool newTables = false;
    bool pastBits = false;
    bool stop = allowed == 0;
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
            const std::uint32_t entry = channelCode(*c, in);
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
        if (static_cast<std::int32_t>(in.position()) > lastAt) {
            pastBits = true;
            stop = true;
        }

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
    r.in = in;
    r.out = out;
    r.c = c;
    r.channelDelta = channelDelta;
    r.newTables = newTables;
    r.pastBits = pastBits;
    return made;
}

// Multimedia bytes, as runLzSymbols runs LZ symbols; also stops at the
// window's end, where writePos wraps. audioRun.begin() has succeeded.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool runAudioBytes(LoopPosition& io)
{
    UnpackState& s = unpackState;
    std::int32_t budget = runBudget(s, io.writePos, io.remaining);
    const std::int32_t toEnd = static_cast<std::int32_t>(kWindowMask - io.writePos);
    if (toEnd < budget)
        budget = toEnd;
    // The first byte goes without the tests, the next ones while the budget lasts.
    std::uint32_t allowed = static_cast<std::uint32_t>(budget < 0 ? 0 : budget) + 1;
    preparePairTables(s, io.remaining);
    const std::int32_t channels = s.channelCount;
    // The run stops after the code that ends past lastRunStart.
    BytewiseRun r{BitWindow(s.inputBuffer, io.at),
                  s.window + io.writePos,
                  &audioRun.channel(s.currentChannel),
                  s.channelDelta,
                  lastRunStart(s),
                  channels};
    std::uint32_t made = 0;
    // Whole rounds where a vector form runs them, from channel 0 on: where
    // the run starts on another, the bytes up to channel 0 go one at a time
    // first. The channels' byte counts are then alike at every round's start
    // (when they were at the entry's), so that all adapt after the same round
    // and together. The bytes after the rounds go on from where they
    // stopped, on the same channel.
    if (const AudioRounds rounds = chosenAudioRounds().run; rounds != nullptr) {
        const std::int32_t first = static_cast<std::int32_t>(r.c - &audioRun.channel(0));
        if (first != 0) {
            const std::uint32_t toRound = static_cast<std::uint32_t>(channels - first);
            made = runBytewise(r, allowed < toRound ? allowed : toRound);
            allowed -= made;
        }
        if (!r.newTables && !r.pastBits && r.c == &audioRun.channel(0)) {
            AudioRoundsRun run{&r.in, r.out, allowed, r.lastAt, 0, channels, r.channelDelta};
            const std::uint32_t madeInRounds = rounds(audioRun, run);
            r.out = run.out;
            r.channelDelta = run.channelDelta;
            allowed -= madeInRounds;
            made += madeInRounds;
        }
    }
    if (!r.newTables && !r.pastBits)
        made += runBytewise(r, allowed);
    const std::int32_t channel = static_cast<std::int32_t>(r.c - &audioRun.channel(0));
    s.channelDelta = r.channelDelta;
    s.currentChannel = channel;
    audioRun.end(s);
    io.at = r.in.position();
    io.writePos = (io.writePos + made) & kWindowMask;
    io.remaining -= static_cast<std::int32_t>(made);
    return r.newTables;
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
