#pragma once
// A progress bar on standard error for work that takes more than a moment.
// It stays hidden when standard error is not a terminal (a log file or a
// pipe gets no control characters) and during the first half second, so
// that quick commands print nothing extra.

#include <chrono>
#include <cstdint>
#include <string>

namespace kelpack {

class ProgressMeter {
public:
    ProgressMeter(std::string label, std::uint64_t total);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void update(std::uint64_t done);
    // Erases the bar, so that a message can be printed on a clean line; the
    // next update draws it again.
    void clear();

private:
    void draw(std::uint64_t done);

    std::string label_;
    std::uint64_t total_;
    bool enabled_;
    bool visible_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace kelpack
