/*
 * Prints export progress to a stream. On a terminal it draws a 40-character bar, rewritten in
 * place after a carriage return. Otherwise it writes whole lines, at most one a second plus the
 * final one. Update remembers the last percent and print time so it can skip redundant output, and
 * Finish follows the last Update to end the bar's line.
 */
#include "ProgressLine.h"

#include <string>

namespace morvane {

namespace {
constexpr int BarWidth = 40;
}

ProgressLine::ProgressLine(std::FILE* stream, bool terminal)
    : stream_(stream), terminal_(terminal), started_(std::chrono::steady_clock::now()),
      lastPrinted_(started_) {}

void ProgressLine::Update(std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // A total of zero shows 0% instead of dividing by zero. For example, 45 of 300 frames gives
    // 15%.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (terminal_) {
        // The bar is redrawn only when the percent changes or 200 ms have passed.
        if (percent == lastPercent_ && now - lastPrinted_ < std::chrono::milliseconds(200))
            return;
        const int filled = total > 0 ? static_cast<int>(done * BarWidth / total) : 0;
        const std::string bar = std::string(filled, '#') + std::string(BarWidth - filled, '-');
        std::fprintf(stream_, "\r[%s] %3d%%  %lld/%lld frames  %.0f s", bar.c_str(), percent,
                     static_cast<long long>(done), static_cast<long long>(total), elapsed);
    } else {
        // When done reaches total, the line is printed even within the same second.
        if (now - lastPrinted_ < std::chrono::seconds(1) && done < total)
            return;
        if (total == 0)
            std::fprintf(stream_, "speaking the script into memory\n");
        else
            std::fprintf(stream_, "%d%% %lld/%lld frames %.0f s\n", percent, static_cast<long long>(done),
                         static_cast<long long>(total), elapsed);
    }
    std::fflush(stream_);
    lastPercent_ = percent;
    lastPrinted_ = now;
    // printed_ lets Finish add a newline only if a bar was actually drawn.
    printed_ = true;
}

void ProgressLine::Finish() {
    if (terminal_ && printed_)
        std::fprintf(stream_, "\n");
    std::fflush(stream_);
}

} // namespace morvane
