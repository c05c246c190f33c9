#pragma once
// The measuring half of the lip-sync benchmark, apart from the program it measures: where the stream's sound
// lies in a recording of the sink, when each recorded sample was played, and which presented frame first
// showed each viseme's mouth.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::bench {

using SteadyClock = std::chrono::steady_clock;

// Where the parts of a stream (known sample by sample from a separate synthesis of the same text) lie in a
// recording of what the sink played. Waveform cross-correlation rather than the first loud sample: it needs
// no loudness threshold and is exact to a fraction of a millisecond (the engine's noise sources differ
// between two syntheses, so the waveforms match closely but not exactly), and aligning each half second on
// its own also finds sound that the server played later than it should (an underrun moves everything
// after it).
class StreamAlignment {
public:
    static std::optional<StreamAlignment> Find(const std::vector<std::int16_t>& reference, int referenceRate,
                                               const std::vector<std::int16_t>& recording, int recordingRate,
                                               std::int64_t searchFrom);

    // The recording index at which the given reference sample was played.
    double RecordingIndex(std::int64_t referenceSample) const;
    // How far the latest part lies behind the first, in milliseconds (0 when playback never stalled).
    double LargestShiftMilliseconds() const;
    int Pieces() const { return static_cast<int>(pieces_.size()); }

private:
    struct Piece {
        std::int64_t referenceStart = 0; // in reference samples
        double offset = 0;               // recording index minus reference position at the recording rate
    };
    std::vector<Piece> pieces_;
    double rateRatio_ = 1; // recording rate / reference rate
    int recordingRate_ = 1;
};

// When each recorded sample was played by the sink. The recorder only knows when each block of the
// recording reached the program; a block is never delivered before the sink played its first sample, and
// some blocks arrive with next to no delay, so the earliest arrival relative to its first sample (over the
// whole recording) fixes the sink's clock. Blocks are told apart by the arrival time the recorder gives
// each sample.
class SinkClock {
public:
    // playedAt: the recorder's time for a sample (its block's arrival, less the sample's distance from the
    // block's end and a constant allowance for the recording's latency, which is put back here).
    static std::optional<SinkClock> Fit(std::int64_t samples, int rate,
                                        const std::function<SteadyClock::time_point(std::int64_t)>& playedAt);

    SteadyClock::time_point At(double index) const;
    int Blocks() const { return blocks_; }
    double MedianBlockMilliseconds() const { return medianBlockMs_; }

private:
    SteadyClock::time_point zero_{};
    int rate_ = 1;
    int blocks_ = 0;
    double medianBlockMs_ = 0;
};

struct RaisedViseme {
    SteadyClock::time_point raised;
    std::int64_t referenceSample = 0; // where its sound begins, in engine samples
    int nextId = 0;
};

struct PresentedFrame {
    SteadyClock::time_point presented;
    std::string shownMouth; // the mouth code enabled while the frame was drawn
};

// The mouth code a viseme asks for, or empty when it changes no mouth (silence with the mouth left open).
std::string MouthForViseme(int id, bool mouthClosed);

struct VisemeOutcome {
    enum class Kind { Shown, Superseded, NoMouthChange, NeverShown } kind = Kind::NeverShown;
    SteadyClock::time_point shown; // for Shown
};

// For each viseme (in the order raised): the first presented frame after it was raised that showed its
// mouth, unless a later viseme's mouth was shown first.
std::vector<VisemeOutcome> MatchFrames(const std::vector<RaisedViseme>& visemes,
                                       const std::vector<PresentedFrame>& frames, bool mouthClosed);

// Linear interpolation between order statistics; the values need not be sorted.
double Percentile(std::vector<double> values, double fraction);

} // namespace morvane::bench
