#pragma once
// How morvane-export shows its progress: a bar redrawn in place on a terminal, otherwise (a log, a pipe)
// one plain line a second.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace morvane {

class ProgressLine {
public:
    ProgressLine(std::FILE* stream, bool terminal);
    void Update(std::int64_t done, std::int64_t total);
    // Ends the bar's line on a terminal.
    void Finish();

private:
    std::FILE* stream_;
    bool terminal_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastPrinted_;
    int lastPercent_ = -1;
    bool printed_ = false;
};

} // namespace morvane
