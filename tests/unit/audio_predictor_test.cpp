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
#include "unpack/audio_window_sums.h"
#include "unpack/code_tables.h"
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

}  // namespace
