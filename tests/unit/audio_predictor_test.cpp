// The multimedia predictor: prediction, delta terms, error sums and the
// clamped weight adaptation every 32 bytes of a channel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "unpack/audio_predictor.h"
#include "unpack/audio_rounds.h"
#include "unpack/bit_window.h"
#include "unpack/audio_window_sums.h"
#include "unpack/code_tables.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"
#include "unpack/unpack_state.h"

namespace {

// The byte of channel currentChannel for the residual `symbol`, with the
// channel moved on, as the decoder's loop makes it.
std::uint8_t predictAudioByte(std::uint32_t symbol)
{
    UnpackState& s = unpackState;
    return predictStep(s.audioChannels[s.currentChannel], s.channelDelta, symbol);
}

class AudioPredictorTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&unpackState, 0, sizeof unpackState); }
    AudioChannel& channel(int c) { return unpackState.audioChannels[c]; }
};

TEST_F(AudioPredictorTest, RightAfterAResetTheByteIsMinusTheResidual)
{
    EXPECT_EQ(predictAudioByte(0), 0);
    SetUp();
    EXPECT_EQ(predictAudioByte(5), 251);
    EXPECT_EQ(channel(0).lastByte, 251);
    EXPECT_EQ(channel(0).lastDelta, -5);
    EXPECT_EQ(unpackState.channelDelta, -5);
    EXPECT_EQ(channel(0).byteCount, 1);
    // d = 5 * 8; D terms and the channel delta were 0.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(channel(0).errorSums[i], 40u) << i;
}

TEST_F(AudioPredictorTest, DeltaTermsMoveAlong)
{
    AudioChannel& c = channel(0);
    const std::int32_t before[4] = {1, 2, 3, 4};
    std::memcpy(c.deltas, before, sizeof before);
    c.lastDelta = 7;
    c.lastByte = 20;
    c.weights[1] = 2;  // K2
    unpackState.channelDelta = 3;
    // D1 = 7, D2 = 7 - 1 = 6, D3 = 2, D4 = 3; P = 160 + 2 * 6 = 172; 172 >> 3 = 21.
    EXPECT_EQ(predictAudioByte(1), 20);
    EXPECT_EQ(c.deltas[0], 7);
    EXPECT_EQ(c.deltas[1], 6);
    EXPECT_EQ(c.deltas[2], 2);
    EXPECT_EQ(c.deltas[3], 3);
    // d = 8; CD = 3.
    const std::uint32_t sums[11] = {8, 1, 15, 2, 14, 6, 10, 5, 11, 5, 11};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(c.errorSums[i], sums[i]) << i;
    EXPECT_EQ(c.lastDelta, 0);  // 20 - 20
}

TEST_F(AudioPredictorTest, PredictionRoundsTowardMinusInfinity)
{
    // K1 = 3, D1 = -5: P = -15, and -15 >> 3 is -2, so the prediction is
    // 254 (truncation would give 255).
    AudioChannel& c = channel(0);
    c.weights[0] = 3;
    c.lastDelta = -5;
    EXPECT_EQ(predictAudioByte(4), 250);
}

TEST_F(AudioPredictorTest, AllWeightsAndTheSharedDeltaTakePart)
{
    AudioChannel& c = channel(2);
    unpackState.currentChannel = 2;
    const std::int32_t k[5] = {1, -2, 3, -4, 5};
    std::memcpy(c.weights, k, sizeof k);
    const std::int32_t d[4] = {2, -3, 4, -1};
    std::memcpy(c.deltas, d, sizeof d);
    c.lastDelta = -6;
    c.lastByte = 100;
    unpackState.channelDelta = 10;
    // D1 = -6, D2 = -6 - 2 = -8, D3 = -3, D4 = 4.
    // P = 800 - 6 + 16 - 9 - 16 + 50 = 835; 835 >> 3 = 104.
    EXPECT_EQ(predictAudioByte(0), 104);
    EXPECT_EQ(unpackState.channelDelta, 4);
    EXPECT_EQ(channel(0).byteCount, 0);  // other channels are untouched
}

TEST_F(AudioPredictorTest, ZeroResidualsFromAResetStayZero)
{
    for (int i = 0; i < 96; ++i)
        ASSERT_EQ(predictAudioByte(0), 0) << i;
    for (int w = 0; w < 5; ++w)
        EXPECT_EQ(channel(0).weights[w], 0);
}

TEST_F(AudioPredictorTest, AdaptationPicksTheSmallestSumAndClampsTheWeights)
{
    // At the 32nd byte the sums are compared; with a residual of 0 and all
    // terms 0 the last byte adds nothing, so the preset sums decide.
    const struct {
        int winner;  // error sum index made the smallest
        int weight;  // the weight it moves
        int start;
        int expected;
    } cases[] = {
        {1, 0, -16, -17}, {1, 0, -17, -17}, {1, 0, 0, -1},     {2, 0, 15, 16},
        {2, 0, 16, 16},   {3, 1, 4, 3},     {4, 1, 4, 5},      {7, 3, -16, -17},
        {8, 3, 16, 16},   {9, 4, 0, -1},    {10, 4, -17, -16}, {0, 2, 7, 7},
    };
    for (const auto& c : cases) {
        SetUp();
        AudioChannel& ch = channel(0);
        ch.byteCount = 31;
        ch.weights[c.weight] = c.start;
        for (int i = 0; i < 11; ++i)
            ch.errorSums[i] = i == c.winner ? 10 : 20;
        predictAudioByte(0);
        EXPECT_EQ(ch.weights[c.weight], c.expected) << "index " << c.winner << " from " << c.start;
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(ch.errorSums[i], 0u);
    }
}

TEST_F(AudioPredictorTest, OnATieTheLowestIndexWins)
{
    AudioChannel& ch = channel(0);
    ch.byteCount = 31;
    for (int i = 0; i < 11; ++i)
        ch.errorSums[i] = 5;
    ch.errorSums[0] = 6;  // indexes 1 to 10 tie: 1 wins, K1 down
    predictAudioByte(0);
    EXPECT_EQ(ch.weights[0], -1);
    for (int w = 1; w < 5; ++w)
        EXPECT_EQ(ch.weights[w], 0);
}

TEST_F(AudioPredictorTest, SumsOfEveryMagnitudeCompareUnsignedWithTheLowestIndexOnATie)
{
    // Sums a decoded stream never reaches (records set by hand), around the
    // magnitudes where the sums' order could be lost: 2^28 and 2^31.
    const struct {
        std::uint32_t others;
        int winner;  // -1: no single winner, `tie` sums equal `others`
        std::uint32_t winning;
        std::uint32_t first;  // sum 0
        int weight;           // the weight that moves, and by how much
        int step;
    } cases[] = {
        {0x0FFFFFFF, 4, 0x0FFFFFFE, 0x0FFFFFFF, 1, +1},
        {0x0FFFFFFF, 8, 0x0FFFFFF0, 0x0FFFFFFF, 3, +1},
        {0x0FFFFFFF, -1, 0, 0x10000000, 0, -1},  // 1 to 10 tie: K1 down
        {0x10000000, 5, 0x0FFFFFFF, 0x10000000, 2, -1},
        {0xFFFFFFFF, 10, 0x80000000, 0xFFFFFFFF, 4, +1},
        {0x7FFFFFFF, 3, 0x7FFFFFFE, 0x80000000, 1, -1},
        {0xFFFFFFFF, -1, 0, 0xFFFFFFFF, 2, 0},  // all tie: 0 wins, nothing moves
    };
    for (const auto& c : cases) {
        SetUp();
        AudioChannel& ch = channel(0);
        ch.byteCount = 31;
        for (int i = 0; i < 11; ++i)
            ch.errorSums[i] = i == c.winner ? c.winning : c.others;
        ch.errorSums[0] = c.first;
        predictAudioByte(0);
        for (int w = 0; w < 5; ++w)
            EXPECT_EQ(ch.weights[w], w == c.weight ? c.step : 0)
                << "weight " << w << ", others " << c.others << ", winner " << c.winner;
    }
}

TEST_F(AudioPredictorTest, EachChannelAdaptsOnItsOwn32ndByte)
{
    // Two channels taking turns: channel 0 adapts at its 32nd byte, the
    // 63rd overall; its sums are cleared then and not before.
    for (int n = 1; n <= 63; ++n) {
        unpackState.currentChannel = (n - 1) % 2;
        predictAudioByte(n % 2 ? 3 : 1);
        if (n == 62) {
            EXPECT_NE(channel(0).errorSums[0], 0u);
        }
    }
    EXPECT_EQ(channel(0).byteCount, 32);
    EXPECT_EQ(channel(1).byteCount, 31);
    EXPECT_EQ(channel(0).errorSums[0], 0u);
    EXPECT_NE(channel(1).errorSums[0], 0u);
}

TEST_F(AudioPredictorTest, TableSetsLeaveThePredictorAlone)
{
    AudioChannel& c = channel(1);
    c.weights[2] = 5;
    c.lastByte = 77;
    unpackState.channelDelta = -3;
    unpackState.currentChannel = 1;
    testsupport::Rar20Writer w;
    w.audioTables(4, testsupport::Lengths(4 * testsupport::kAudioSymbols, 9));
    w.audioTables(2, testsupport::Lengths(2 * testsupport::kAudioSymbols, 9));
    const testsupport::Bytes sets = w.finishEntry();
    std::memcpy(unpackState.inputBuffer, sets.data(), sets.size());
    readCodeTables();
    readCodeTables();
    EXPECT_EQ(unpackState.channelCount, 2);
    EXPECT_EQ(unpackState.currentChannel, 1);
    EXPECT_EQ(c.weights[2], 5);
    EXPECT_EQ(c.lastByte, 77);
    EXPECT_EQ(unpackState.channelDelta, -3);
}

// The sums of a window of recorded steps, by their definition: residual
// row against D1, D2, D3, D4 (the D2 row read one and two steps back) and
// the channel delta.
void definedSums(const std::int16_t* w, std::uint32_t* sums)
{
    using namespace unpack;
    for (std::uint32_t k = 0; k < kWindowSteps; ++k) {
        const int r = w[kResidualRow + k];
        const int terms[5] = {w[kFirstDeltaRow + k], w[kSecondDeltaRow + k + 2],
                              w[kSecondDeltaRow + k + 1], w[kSecondDeltaRow + k],
                              w[kChannelDeltaRow + k]};
        sums[0] += static_cast<std::uint32_t>(std::abs(r));
        for (int t = 0; t < 5; ++t) {
            sums[1 + 2 * t] += static_cast<std::uint32_t>(std::abs(r - terms[t]));
            sums[2 + 2 * t] += static_cast<std::uint32_t>(std::abs(r + terms[t]));
        }
    }
}

// Every form of the window sums this processor runs (plain, SSE2, AVX2)
// against the definition: windows of random terms across the whole range a
// decoded stream records, and windows at its extremes, where a lane that
// overflowed 16 bits or a term read from the wrong row or step would show.
TEST(WindowSums, EveryFormAddsWhatTheDefinitionAdds)
{
    using namespace unpack;
    std::mt19937 random(20261218);
    std::vector<std::vector<std::int16_t>> windows;
    for (int n = 0; n < 200; ++n) {
        std::vector<std::int16_t> w(kWindowTerms);
        for (std::uint32_t i = 0; i < kWindowTerms; ++i) {
            const bool residual = i < kFirstDeltaRow;
            const int low = residual ? -1024 : -255;
            const int high = residual ? 1016 : 255;
            w[i] = static_cast<std::int16_t>(std::uniform_int_distribution<int>(low, high)(random));
        }
        windows.push_back(w);
    }
    const struct {
        int residual;
        int term;
    } extremes[] = {{-1024, 255}, {-1024, -255}, {1016, 255}, {1016, -255}, {0, -255}, {-8, 1}};
    for (const auto& e : extremes) {
        std::vector<std::int16_t> w(kWindowTerms, static_cast<std::int16_t>(e.term));
        for (std::uint32_t k = 0; k < kWindowSteps; ++k)
            w[kResidualRow + k] = static_cast<std::int16_t>(e.residual);
        windows.push_back(w);
    }
    // Each step its own values, so that a term taken from a neighbouring
    // step or row gives other sums.
    std::vector<std::int16_t> ramp(kWindowTerms);
    for (std::uint32_t i = 0; i < kWindowTerms; ++i)
        ramp[i] =
            static_cast<std::int16_t>(i < kFirstDeltaRow ? 8 * static_cast<int>(i) - 120
                                                         : static_cast<int>(i * 7 % 509) - 254);
    windows.push_back(ramp);

    const WindowSumsForm* forms = nullptr;
    const int count = windowSumsForms(&forms);
    ASSERT_GE(count, 1);
    for (int f = 0; f < count; ++f) {
        for (std::size_t n = 0; n < windows.size(); ++n) {
            std::uint32_t expected[11];
            std::uint32_t got[11];
            for (std::uint32_t i = 0; i < 11; ++i)
                expected[i] = got[i] = 1000u * i + 3;  // the sums are added to what is there
            definedSums(windows[n].data(), expected);
            forms[f].add(windows[n].data(), got);
            for (std::uint32_t i = 0; i < 11; ++i)
                ASSERT_EQ(got[i], expected[i])
                    << forms[f].name << ", window " << n << ", sum " << i;
        }
    }
    std::string names;
    for (int f = 0; f < count; ++f)
        names += std::string(" ") + forms[f].name;
    std::printf("window sums checked in these forms:%s\n", names.c_str());
}

// The multimedia rounds, each form that runs them on this processor,
// against predictStep byte by byte. Under tables that give every residual
// an 8-bit code equal to its value (and the new-tables code none), the
// input bytes are the residuals. The records start mid-history (weights,
// deltas, sums and byte counts apart per channel), so that adaptations fall
// on different rounds for different channels and every term has a weight.
struct RoundsCase {
    std::int32_t channels;
    std::int32_t first;      // the run's current channel
    std::uint32_t allowed;   // bytes the run may make
    std::uint32_t lastByte;  // the last input byte a code may end in
    // The channels' byte counts alike (as a decoded entry keeps them), so
    // that all adapt after the same round, or alike in twos (channels 0 and
    // 1, 2 and 3); else apart.
    enum Counts { apart, alike, inTwos } counts = apart;
};

class AudioRoundsTest : public ::testing::TestWithParam<RoundsCase> {};

void startRecords(std::mt19937& random)
{
    UnpackState& s = unpackState;
    for (AudioChannel& c : s.audioChannels) {
        for (std::int32_t& k : c.weights)
            k = std::uniform_int_distribution<int>(-17, 16)(random);
        c.lastDelta = std::uniform_int_distribution<int>(-128, 127)(random);
        c.deltas[0] = std::uniform_int_distribution<int>(-128, 127)(random);
        for (int i = 1; i < 4; ++i)
            c.deltas[i] = std::uniform_int_distribution<int>(-255, 255)(random);
        for (std::uint32_t& e : c.errorSums)
            e = std::uniform_int_distribution<std::uint32_t>(0, 30000)(random);
        c.byteCount = std::uniform_int_distribution<int>(0, 1000)(random);
        c.lastByte = std::uniform_int_distribution<int>(0, 255)(random);
    }
    s.channelDelta = std::uniform_int_distribution<int>(-128, 127)(random);
}

TEST_P(AudioRoundsTest, EveryVectorFormMakesPredictStepsBytesAndRecords)
{
    const RoundsCase& t = GetParam();
    const unpack::AudioRoundsForm* forms = nullptr;
    const int count = unpack::audioRoundsForms(&forms);
    int ran = 0;
    for (int f = 0; f < count; ++f) {
        if (forms[f].run == nullptr)
            continue;
        ++ran;
        SCOPED_TRACE(forms[f].name);
        std::memset(&unpackState, 0, sizeof unpackState);
        UnpackState& s = unpackState;
        std::mt19937 random(static_cast<std::uint32_t>(t.channels * 1000 + t.first));
        startRecords(random);
        if (t.counts != RoundsCase::apart)
            for (std::uint32_t c = 0; c < rar20::kMaxChannels; ++c)
                s.audioChannels[c].byteCount = 77 + (t.counts == RoundsCase::inTwos ? c / 2 : 0);
        s.audioMode = 1;
        s.channelCount = t.channels;
        s.currentChannel = t.first;
        std::uint8_t lengths[rar20::kAudioSymbols];
        std::memset(lengths, 8, sizeof lengths);
        lengths[rar20::kAudioNewTables] = 0;
        for (DecodeTable& table : s.audioTables)
            buildDecodeTable(lengths, table, rar20::kAudioSymbols);
        for (std::uint8_t& b : s.inputBuffer)
            b = static_cast<std::uint8_t>(random());

        // The model's own steps on a copy of the records.
        AudioChannel model[rar20::kMaxChannels];
        std::memcpy(model, s.audioChannels, sizeof model);
        std::int32_t modelDelta = s.channelDelta;

        unpack::AudioRun run;
        ASSERT_TRUE(run.begin(s));
        for (std::int32_t c = 0; c < t.channels; ++c)
            run.channel(c).pairs = nullptr;
        unpack::BitWindow in(s.inputBuffer, 0);
        std::vector<std::uint8_t> out(t.allowed + 8, 0xEE);
        unpack::AudioRoundsRun io{
            &in,     out.data(), t.allowed,     static_cast<std::int32_t>(t.lastByte * 8 + 7),
            t.first, t.channels, s.channelDelta};
        const std::uint32_t made = forms[f].run(run, io);
        s.channelDelta = io.channelDelta;
        run.end(s);

        // Whole rounds, short of the budget by at least a byte, and only
        // stopped where a further round could have passed a limit: the
        // bytes, or the bits of codes as long as 15 bits.
        const std::uint32_t round = static_cast<std::uint32_t>(t.channels);
        EXPECT_EQ(made % round, 0u);
        EXPECT_LT(made, t.allowed);
        EXPECT_EQ(in.position(), made * 8);
        const bool bytesLeft = made + round < t.allowed;
        const bool bitsLeft = t.lastByte * 8 + 7 - made * 8 >= 15 * round;
        EXPECT_FALSE(bytesLeft && bitsLeft) << "stopped early at " << made;
        EXPECT_EQ(io.out, out.data() + made);

        std::int32_t channel = t.first;
        for (std::uint32_t i = 0; i < made; ++i) {
            const std::uint8_t expected = predictStep(model[channel], modelDelta, s.inputBuffer[i]);
            ASSERT_EQ(out[i], expected) << "byte " << i;
            if (++channel == t.channels)
                channel = 0;
        }
        EXPECT_EQ(out[made], 0xEE) << "a byte past the rounds was written";
        EXPECT_EQ(s.channelDelta, modelDelta);
        EXPECT_EQ(std::memcmp(model, s.audioChannels, sizeof model), 0)
            << "the channel records differ from the model's";
    }
    // Every x86 processor this runs on has SSE2 (a 64-bit one always).
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_GE(ran, 1) << "no vector form of the rounds";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Channels, AudioRoundsTest,
    ::testing::Values(RoundsCase{1, 0, 5000, 8000},
                      // one channel: the byte budget, then the bits, end first
                      RoundsCase{1, 0, 2003, 8100}, RoundsCase{1, 0, 6000, 2000},
                      RoundsCase{1, 0, 7000, 8100, RoundsCase::alike}, RoundsCase{2, 0, 5000, 8000},
                      RoundsCase{2, 1, 5000, 8000}, RoundsCase{3, 2, 7000, 8000},
                      RoundsCase{4, 0, 7000, 8100}, RoundsCase{4, 3, 7000, 8100},
                      // the byte budget ends first, then the bits
                      RoundsCase{4, 1, 2003, 8100}, RoundsCase{3, 0, 6000, 2000},
                      RoundsCase{4, 2, 5, 8000},
                      // every channel adapting after the same round
                      RoundsCase{4, 0, 7000, 8100, RoundsCase::alike},
                      RoundsCase{3, 0, 7000, 8100, RoundsCase::alike},
                      RoundsCase{2, 0, 5000, 8000, RoundsCase::alike},
                      RoundsCase{4, 0, 7000, 8100, RoundsCase::inTwos},
                      RoundsCase{3, 0, 7000, 8100, RoundsCase::inTwos}));

}  // namespace
