#pragma once
// Where a stream's sound goes, and the clock that says how much of it has been heard. A device output plays
// through a QAudioSink and its clock is the sink's own: what the audio server has played, its output latency
// taken off. With no device, a silent clock runs in real time instead, so events still come when the sound
// would have been heard. Both pause and resume in place.

#include "speech/voice/AudioFormat.h"

#include <QAudioDevice>
#include <QElapsedTimer>

#include <cstdint>
#include <memory>

class QAudioSink;
class QIODevice;

namespace morvane {

class AudioOutputBackend {
public:
    virtual ~AudioOutputBackend() = default;

    // Starts a new stream; its clock starts at 0. False when the output cannot play.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Bytes the output takes now, and hands them over; a silent output takes everything.
    virtual std::int64_t bytesFree() const = 0;
    virtual std::int64_t write(const char* data, std::int64_t bytes) = 0;
    // Microseconds of the stream heard so far.
    virtual std::int64_t heardMicroseconds() = 0;
    // The output broke while playing (not a mere underrun).
    virtual bool failed() const = 0;
    virtual bool audible() const = 0;
};

class SinkOutput : public AudioOutputBackend {
public:
    SinkOutput(const QAudioDevice& device, const PcmFormat& format);
    ~SinkOutput() override;

    const QAudioDevice& device() const { return device_; }
    const PcmFormat& format() const { return format_; }

    bool start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    std::int64_t bytesFree() const override;
    std::int64_t write(const char* data, std::int64_t bytes) override;
    std::int64_t heardMicroseconds() override;
    bool failed() const override;
    bool audible() const override { return true; }

private:
    QAudioDevice device_;
    PcmFormat format_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
};

class SilentClockOutput : public AudioOutputBackend {
public:
    // The clock starts at the given position (a stream that lost its device continues where it was).
    explicit SilentClockOutput(std::int64_t startMicroseconds = 0);

    bool start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    std::int64_t bytesFree() const override;
    std::int64_t write(const char* data, std::int64_t bytes) override;
    std::int64_t heardMicroseconds() override;
    bool failed() const override { return false; }
    bool audible() const override { return false; }

private:
    std::int64_t offset_;
    std::int64_t accumulated_ = 0;
    bool running_ = false;
    QElapsedTimer clock_;
};

} // namespace morvane
