/*
 * Draws a one-line progress bar on standard error and redraws it in place with a carriage return.
 * update holds drawing back by time, and clear, which the destructor also calls, blanks the line
 * if one was drawn.
 */
#include "progress.h"

#include <cstdio>

#include "console_io.h"

namespace kelpack {

namespace {

constexpr auto kShowAfter = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
constexpr int kLineWidth = 79;

}  // namespace

ProgressMeter::ProgressMeter(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(stderrIsTerminal()),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_)
{}

ProgressMeter::~ProgressMeter() { clear(); }

void ProgressMeter::update(std::uint64_t done)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kShowAfter)
        return;
    // The first drawing waits only for kShowAfter; the redraw interval counts once a bar is
    // visible.
    if (visible_ && now - lastDraw_ < kRedrawEvery)
        return;
    lastDraw_ = now;
    draw(done);
}

void ProgressMeter::draw(std::uint64_t done)
{
    if (done > total_)
        done = total_;
    // An empty total counts as finished, which also avoids dividing by zero.
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    // Rounds down: 25 percent gives 25 * 30 / 100 = 7 marks and 23 dots.
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::string line = label_ + " [" + bar + "] " + std::to_string(percent) + "%";
    // Cuts from the front, so a long label loses its start and the bar and percentage stay.
    if (line.size() > kLineWidth)
        line = line.substr(line.size() - kLineWidth);
    // Padding to the full width covers what a longer earlier line left behind.
    std::fprintf(stderr, "\r%-*s", kLineWidth, line.c_str());
    std::fflush(stderr);
    visible_ = true;
}

void ProgressMeter::clear()
{
    if (!visible_)
        return;
    std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
    std::fflush(stderr);
    visible_ = false;
}

}  // namespace kelpack
