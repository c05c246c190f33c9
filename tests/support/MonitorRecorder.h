#pragma once
// What the playback tests hear: a null sink of their own on the test audio server (so audio tests running
// beside them cannot be heard in it), recorded through its monitor, and a few measures of the recording.

#include <QAudioDevice>
#include <QObject>
#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::test {

inline constexpr int RecordingRate = 48000;

// Loads a null sink named after the test program and waits until Qt lists it as an output; unloads it again.
class PrivateSink {
public:
    static std::optional<PrivateSink> Create(QString* whyNot);
    PrivateSink(PrivateSink&& other) noexcept;
    PrivateSink& operator=(PrivateSink&&) = delete;
    ~PrivateSink();

    const QString& name() const { return name_; }
    const QAudioDevice& device() const { return device_; }

private:
    PrivateSink() = default;
    QString name_;
    QString module_;
    QAudioDevice device_;
};

class MonitorRecorder {
public:
    explicit MonitorRecorder(const QString& sinkName);
    ~MonitorRecorder();

    // Starts recording and waits until sound flows in real time (a fresh null sink only switches to a short
    // latency at the end of its first long block).
    bool start(QString* whyNot);
    // Forgets what was recorded so far.
    void clear();
    // Lets events run for the given time, recording meanwhile.
    void record(int milliseconds);

    const std::vector<std::int16_t>& samples() const { return samples_; }
    std::int64_t position() const { return static_cast<std::int64_t>(samples_.size()); }
    // When the sample at the given index was played, on the steady clock, from the arrival of its block.
    std::chrono::steady_clock::time_point playedAt(std::int64_t index) const;

private:
    void readAvailable();

    QString sinkName_;
    QProcess process_;
    QByteArray pending_;
    std::vector<std::int16_t> samples_;
    struct Arrival {
        std::chrono::steady_clock::time_point time;
        std::int64_t endIndex;
    };
    std::vector<Arrival> arrivals_;
};

// Measures of a recording at RecordingRate, in 10 ms windows.
struct SoundMeasure {
    std::vector<bool> active; // a window louder than the noise floor

    static SoundMeasure Of(const std::vector<std::int16_t>& samples, std::int64_t from = 0,
                           std::int64_t to = -1);
    bool silent() const;
    // Seconds from the first to the last sound; 0 when silent.
    double spanSeconds() const;
    double soundSeconds() const;
    // Index (in windows) of the first and last sound, -1 when silent.
    int first() const;
    int last() const;
    // The longest silence between first and last, in seconds.
    double longestGapSeconds() const;
};

// Share of the recording's energy above the given frequency.
double EnergyAbove(const std::vector<std::int16_t>& samples, double hertz);

} // namespace morvane::test
