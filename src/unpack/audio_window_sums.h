#pragma once
// The eleven error sums of one multimedia channel over a full window of 32
// recorded steps, added to the channel's sums when its weights adapt.
//
// A window is four rows of 16-bit terms (see AudioRun::Channel): the
// residuals times 8, D1, the channel deltas, and a row of D2 that starts two
// steps early, so that D3 and D4 of a step are the D2 of the steps before it.
// Sum k of the eleven adds |r|, |r - t| or |r + t| over the window for the
// residual r and one term t, in the order the adaptation names them.

#include <cstdint>

namespace unpack {

constexpr std::uint32_t kWindowSteps = 32;

// Where the rows start in a window.
constexpr std::uint32_t kResidualRow = 0;
constexpr std::uint32_t kFirstDeltaRow = kWindowSteps;
constexpr std::uint32_t kChannelDeltaRow = 2 * kWindowSteps;
constexpr std::uint32_t kSecondDeltaRow = 3 * kWindowSteps;  // D2 of step k at [k + 2]
constexpr std::uint32_t kWindowTerms = 4 * kWindowSteps + 2;

using WindowSums = void (*)(const std::int16_t* window, std::uint32_t* sums);

// One way to add the sums; every way gives the same sums.
struct WindowSumsForm {
    const char* name;
    WindowSums add;
};

// The forms this build can run on this processor, the plain one first.
// Terms must lie within -1280..1280 (a decoded stream's always do).
int windowSumsForms(const WindowSumsForm** forms);

// Adds a full window's sums to `sums`, by the fastest form available.
void addWindowSums(const std::int16_t* window, std::uint32_t* sums);

// The same over the first `steps` steps only (fewer than 32: a window that
// a run's end cut short).
void addPartialWindowSums(const std::int16_t* window, std::uint32_t steps, std::uint32_t* sums);

}  // namespace unpack
