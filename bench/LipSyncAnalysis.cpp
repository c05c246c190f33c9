/*
 * Finds where a separately synthesized copy of the stream lies in a recording of the sink, turns
 * recording indices into steady-clock times, and pairs each raised viseme with the first presented
 * frame that showed its mouth. The results compose as
 * SinkClock::At(StreamAlignment::RecordingIndex(sample)), which is the moment a reference sample
 * was heard. StreamAlignment::Find is the only way to get an alignment with pieces, and it never
 * returns an empty one, so RecordingIndex can always read the first piece. Percentile turns the
 * per-viseme figures into the printed statistics.
 */
#include "LipSyncAnalysis.h"

#include <algorithm>
#include <cmath>

namespace morvane::bench {
namespace {

// Pieces of the stream aligned on their own, and what counts as sound in them (16-bit amplitude).
constexpr double PieceSeconds = 0.5;
constexpr double SoundRms = 200;
// The envelope's window; the coarse search runs on it, the fine one on samples around its best lag.
constexpr int EnvelopeWindowsPerSecond = 1000;
// The fine search covers two envelope windows each side of the coarse lag. At a 48000 Hz recording
// a window is 48 samples, so that is 96 samples each side.
constexpr int FineSearchWindows = 2;
// How far a piece may lie before the one before it (resampling jitter) and behind it (a stall).
constexpr int EarlierWindows = 3;
// At 1000 windows a second, this allows 3 ms earlier and half a second later than the previous
// piece.
constexpr int LaterWindows = 500;
// Below this correlation the piece did not match: noise, or sound the recording does not hold.
constexpr double MinimumCorrelation = 0.5;
// The waveforms of two syntheses differ in their noise (fricatives), so their match is looser.
constexpr double MinimumWaveCorrelation = 0.3;
// What MonitorRecorder::playedAt takes off every block's arrival for the recording's own latency; the
// arrival itself is wanted here.
constexpr std::chrono::milliseconds RecorderLatencyAllowance{10};
// Scanning the recorder's per-sample times in steps; a block boundary inside a step is found by bisection.
constexpr std::int64_t ClockScanStep = 16;
// Two samples whose base time differs by no more than this belong to the same block.
constexpr double SameBlockMicroseconds = 1;
// The 1% point of the per-block estimates is used as the floor.
constexpr double FloorQuantile = 0.01;

// Linear interpolation to the recording rate. Output sample n reads the source at n / ratio: with
// ratio 2, n = 3 reads position 1.5, halfway between samples 1 and 2. Past the last sample it
// interpolates toward zero.
std::vector<float> Resampled(const std::vector<std::int16_t>& samples, double ratio) {
    const auto length = static_cast<std::size_t>(static_cast<double>(samples.size()) * ratio);
    std::vector<float> out(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double at = static_cast<double>(n) / ratio;
        const auto i = static_cast<std::size_t>(at);
        const double frac = at - static_cast<double>(i);
        const double a = samples[i];
        const double b = i + 1 < samples.size() ? samples[i + 1] : 0.0;
        out[n] = static_cast<float>(a + (b - a) * frac);
    }
    return out;
}

// Mean absolute amplitude per window. Samples left over after the last full window are dropped.
template <typename Sample> std::vector<float> Envelope(const std::vector<Sample>& samples, int window) {
    std::vector<float> out(samples.size() / window);
    for (std::size_t w = 0; w < out.size(); ++w) {
        double sum = 0;
        for (int i = 0; i < window; ++i)
            sum += std::abs(static_cast<double>(samples[w * window + i]));
        out[w] = static_cast<float>(sum / window);
    }
    return out;
}

// Pearson correlation of a reference stretch with the recording's stretch at the given lag (in windows).
double EnvelopeCorrelation(const std::vector<float>& reference, std::size_t from, std::size_t count,
                           const std::vector<float>& recording, std::int64_t lag) {
    // Single-pass sums for Pearson's r. Find's lag bounds keep every recording index in range.
    double sr = 0, sx = 0, srr = 0, sxx = 0, srx = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double r = reference[from + i];
        const double x = recording[static_cast<std::size_t>(static_cast<std::int64_t>(from + i) + lag)];
        sr += r;
        sx += x;
        srr += r * r;
        sxx += x * x;
        srx += r * x;
    }
    const double n = static_cast<double>(count);
    const double cov = srx - sr * sx / n;
    const double vr = srr - sr * sr / n;
    const double vx = sxx - sx * sx / n;
    // A flat stretch has no variance and scores 0, so it never wins the search.
    return vr > 0 && vx > 0 ? cov / std::sqrt(vr * vx) : 0.0;
}

// Normalised cross-correlation of raw samples, with no mean removed, over the same stretch.
double WaveCorrelation(const std::vector<float>& reference, std::size_t from, std::size_t count,
                       const std::vector<std::int16_t>& recording, std::int64_t lag) {
    double srr = 0, sxx = 0, srx = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double r = reference[from + i];
        const double x = recording[static_cast<std::size_t>(static_cast<std::int64_t>(from + i) + lag)];
        srr += r * r;
        sxx += x * x;
        srx += r * x;
    }
    return srr > 0 && sxx > 0 ? srx / std::sqrt(srr * sxx) : 0.0;
}

} // namespace

std::optional<StreamAlignment> StreamAlignment::Find(const std::vector<std::int16_t>& reference,
                                                     int referenceRate,
                                                     const std::vector<std::int16_t>& recording,
                                                     int recordingRate, std::int64_t searchFrom) {
    StreamAlignment alignment;
    alignment.rateRatio_ = static_cast<double>(recordingRate) / referenceRate;
    alignment.recordingRate_ = recordingRate;
    const std::vector<float> ref = Resampled(reference, alignment.rateRatio_);
    // Samples per envelope window, e.g. 48000 / 1000 = 48.
    const int window = recordingRate / EnvelopeWindowsPerSecond;
    const std::vector<float> refEnvelope = Envelope(ref, window);
    const std::vector<float> recEnvelope = Envelope(recording, window);
    const auto pieceWindows = static_cast<std::size_t>(PieceSeconds * EnvelopeWindowsPerSecond);
    const auto recWindows = static_cast<std::int64_t>(recEnvelope.size());

    std::optional<std::int64_t> lastLag; // in windows
    // Steps through the reference in half-second pieces. A trailing partial piece is ignored.
    for (std::size_t from = 0; from + pieceWindows <= refEnvelope.size(); from += pieceWindows) {
        double energy = 0;
        for (std::size_t i = from * window; i < (from + pieceWindows) * window; ++i)
            energy += static_cast<double>(ref[i]) * ref[i];
        // Quiet pieces carry nothing to correlate and are skipped.
        if (std::sqrt(energy / static_cast<double>(pieceWindows * window)) < SoundRms)
            continue;

        const auto start = static_cast<std::int64_t>(from);
        // The first matched piece is searched from searchFrom onward. Each later piece is searched
        // only near the previous piece's lag, so an echo far away cannot be taken.
        std::int64_t lowest = lastLag ? *lastLag - EarlierWindows : searchFrom / window - start;
        std::int64_t highest = lastLag ? *lastLag + LaterWindows : recWindows - start;
        // Clamped so that the fine search's reach of two windows either way stays inside the
        // recording. If the range ends up empty, best stays -1 and the piece is skipped.
        lowest = std::max(lowest, -start + FineSearchWindows);
        highest = std::min(highest, recWindows - start - static_cast<std::int64_t>(pieceWindows) -
                                        FineSearchWindows - 1);
        double best = -1;
        std::int64_t bestLag = 0;
        for (std::int64_t lag = lowest; lag <= highest; ++lag) {
            const double c = EnvelopeCorrelation(refEnvelope, from, pieceWindows, recEnvelope, lag);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        // A skipped piece leaves lastLag as it was, so the next piece is searched near the last
        // good match.
        if (best < MinimumCorrelation)
            continue;

        double fineBest = -1;
        std::int64_t fineLag = 0;
        // Sample-by-sample search over the coarse lag plus or minus two windows, in recording
        // samples.
        for (std::int64_t lag = (bestLag - FineSearchWindows) * window;
             lag <= (bestLag + FineSearchWindows) * window; ++lag) {
            const double c = WaveCorrelation(ref, from * window, pieceWindows * window, recording, lag);
            if (c > fineBest) {
                fineBest = c;
                fineLag = lag;
            }
        }
        if (fineBest < MinimumWaveCorrelation)
            continue;
        // lastLag keeps the coarse lag in windows, while the piece keeps the fine lag in recording
        // samples. Its start is converted back to reference samples by dividing by the rate ratio.
        lastLag = bestLag;
        alignment.pieces_.push_back(
            {static_cast<std::int64_t>(static_cast<double>(from * window) / alignment.rateRatio_),
             static_cast<double>(fineLag)});
    }
    if (alignment.pieces_.empty())
        return std::nullopt;
    return alignment;
}

// Uses the last piece starting at or before the sample; samples before the first piece use the
// first piece. Example: ratio 2 and pieces at 0 (offset 500) and 12000 (offset 980) put sample
// 15000 at 30000 + 980 = 30980.
double StreamAlignment::RecordingIndex(std::int64_t referenceSample) const {
    const Piece* piece = &pieces_.front();
    for (const Piece& candidate : pieces_)
        if (candidate.referenceStart <= referenceSample)
            piece = &candidate;
    return static_cast<double>(referenceSample) * rateRatio_ + piece->offset;
}

// Shifts are measured from the first piece; a piece lying earlier than it counts as 0.
double StreamAlignment::LargestShiftMilliseconds() const {
    double largest = 0;
    for (const Piece& piece : pieces_)
        largest = std::max(largest, piece.offset - pieces_.front().offset);
    return largest * 1000.0 / recordingRate_;
}

// Finds block boundaries by where the base time jumps. Each complete block then estimates when
// recording index 0 was played, and a low quantile of those estimates becomes the clock's zero.
std::optional<SinkClock>
SinkClock::Fit(std::int64_t samples, int rate,
               const std::function<SteadyClock::time_point(std::int64_t)>& playedAt) {
    // The recorder's time for a sample, less the sample's place in the recording: constant within a block.
    const auto base = [&](std::int64_t index) {
        return std::chrono::duration<double, std::micro>(playedAt(index).time_since_epoch()).count() -
               static_cast<double>(index) * 1e6 / rate;
    };
    std::vector<std::int64_t> starts{0};
    double current = base(0);
    // Probes every 16 samples. When the base has moved, bisection between the last probe in the
    // old block and this one finds the first sample of the new block.
    for (std::int64_t at = ClockScanStep; at < samples; at += ClockScanStep) {
        const double value = base(at);
        if (std::abs(value - current) <= SameBlockMicroseconds)
            continue;
        std::int64_t low = at - ClockScanStep; // in the old block
        std::int64_t high = at;                // in a later one
        while (high - low > 1) {
            const std::int64_t middle = (low + high) / 2;
            (std::abs(base(middle) - current) <= SameBlockMicroseconds ? low : high) = middle;
        }
        starts.push_back(high);
        current = value;
    }
    // Needs at least one complete block. The last block, which runs to the end of the recording,
    // is never used.
    if (starts.size() < 2)
        return std::nullopt;

    // A block's first sample was played no later than the block arrived. Many blocks arrive within half a
    // millisecond of that; the floor they form is taken, not the single earliest (a block split in two).
    std::vector<double> playedBy;
    std::vector<double> lengths;
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
        const std::int64_t end = starts[b + 1];
        // Puts back the allowance the recorder took off and one sample's period, giving the
        // block's arrival.
        const double arrivedMicroseconds =
            std::chrono::duration<double, std::micro>(
                (playedAt(end - 1) + RecorderLatencyAllowance).time_since_epoch())
                .count() +
            1e6 / rate;
        // The arrival minus the first sample's position at the rate: an upper bound on when index
        // 0 was played.
        playedBy.push_back(arrivedMicroseconds - static_cast<double>(starts[b]) * 1e6 / rate);
        lengths.push_back(static_cast<double>(end - starts[b]) * 1000.0 / rate);
    }
    const double earliest = Percentile(playedBy, FloorQuantile);
    SinkClock clock;
    clock.rate_ = rate;
    clock.blocks_ = static_cast<int>(lengths.size());
    clock.medianBlockMs_ = Percentile(lengths, 0.5);
    // zero_ is the time of recording index 0.
    clock.zero_ = SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double, std::micro>(earliest)));
    return clock;
}

// For example, index 48000 at rate 48000 is zero_ plus one second.
SteadyClock::time_point SinkClock::At(double index) const {
    return zero_ + std::chrono::duration_cast<SteadyClock::duration>(
                       std::chrono::duration<double>(index / static_cast<double>(rate_)));
}

// Id 0 gives "mo" only when silences close the mouth. Any other id gives "m" followed by the id,
// so 7 becomes "m7".
std::string MouthForViseme(int id, bool mouthClosed) {
    if (id == 0)
        return mouthClosed ? "mo" : "";
    std::string mouth = std::to_string(id);
    mouth.insert(mouth.begin(), 'm');
    return mouth;
}

std::vector<VisemeOutcome> MatchFrames(const std::vector<RaisedViseme>& visemes,
                                       const std::vector<PresentedFrame>& frames, bool mouthClosed) {
    // Frames presented two seconds or more after the raise are not looked at; such a viseme stays
    // NeverShown.
    constexpr auto LongestWait = std::chrono::seconds(2);
    std::vector<VisemeOutcome> outcomes(visemes.size());
    for (std::size_t i = 0; i < visemes.size(); ++i) {
        const std::string mouth = MouthForViseme(visemes[i].nextId, mouthClosed);
        if (mouth.empty()) {
            outcomes[i].kind = VisemeOutcome::Kind::NoMouthChange;
            continue;
        }
        // Frames must be sorted by presentation time. The search starts at the first frame
        // presented at or after the raise.
        auto frame = std::lower_bound(
            frames.begin(), frames.end(), visemes[i].raised,
            [](const PresentedFrame& f, SteadyClock::time_point t) { return f.presented < t; });
        for (; frame != frames.end() && frame->presented - visemes[i].raised < LongestWait; ++frame) {
            if (frame->shownMouth == mouth) {
                outcomes[i] = {VisemeOutcome::Kind::Shown, frame->presented};
                break;
            }
            // The viseme is superseded when a viseme raised after it, no later than this frame,
            // asks for the mouth this frame shows.
            bool later = false;
            for (std::size_t k = i + 1; k < visemes.size() && visemes[k].raised <= frame->presented; ++k)
                later = later || MouthForViseme(visemes[k].nextId, mouthClosed) == frame->shownMouth;
            if (later) {
                outcomes[i].kind = VisemeOutcome::Kind::Superseded;
                break;
            }
        }
    }
    return outcomes;
}

// Takes a copy, so the caller's order is kept. With 5 values and fraction 0.95, at = 3.8, giving
// v[3] + 0.8 × (v[4] − v[3]). Fraction 0 gives the minimum, 1 the maximum, and an empty set gives
// 0.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = fraction * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

} // namespace morvane::bench
