/*
 * Implements the two outputs. SinkOutput creates its QAudioSink on the first start, sizes its
 * buffer to about 300 ms and reports heard time from the sink's processed microseconds.
 * SilentClockOutput discards what it is given and keeps time with a timer, adding up the running
 * spans across suspends. Before a start or after a stop, the sink offers no free bytes, writes
 * nothing and reports no heard time.
 */
#include "speech/voice/internal/AudioOutputBackend.h"

#include <QAudioSink>

#include <limits>

namespace morvane {
namespace {

// Sound handed to the audio server ahead of what is heard. It only has to outlast a busy user-interface
// thread (drawing a frame or two): a pause corks and a purge drops the server's stream at once, so a longer
// buffer delays neither.
constexpr int BufferMilliseconds = 300;

} // namespace

SinkOutput::SinkOutput(const QAudioDevice& device, const PcmFormat& format)
    : device_(device), format_(format) {}

SinkOutput::~SinkOutput() {
    if (sink_)
        sink_->stop();
}

bool SinkOutput::start() {
    if (!sink_) {
        sink_ = std::make_unique<QAudioSink>(device_, ToQAudioFormat(format_));
        // Bytes are rate × frame size × 300 / 1000, computed in qsizetype: at 22050 Hz, 16-bit
        // mono (2 bytes a frame), that is 13230 bytes.
        sink_->setBufferSize(static_cast<qsizetype>(format_.sampleRate) * format_.bytesPerFrame() *
                             BufferMilliseconds / 1000);
    }
    io_ = sink_->start();
    // An underrun is not an error, so only a missing device or an open, I/O or fatal error makes
    // start fail.
    return io_ != nullptr && !failed();
}

void SinkOutput::stop() {
    if (sink_)
        sink_->stop();
    io_ = nullptr;
}

void SinkOutput::suspend() {
    if (sink_)
        sink_->suspend();
}

void SinkOutput::resume() {
    if (sink_)
        sink_->resume();
}

std::int64_t SinkOutput::bytesFree() const {
    if (!sink_ || !io_)
        return 0;
    const std::int64_t free = sink_->bytesFree();
    // Rounds down to whole frames so that no write splits a frame: 13231 free bytes with 2-byte
    // frames give 13230.
    return free - free % format_.bytesPerFrame();
}

std::int64_t SinkOutput::write(const char* data, std::int64_t bytes) {
    if (!io_)
        return 0;
    const std::int64_t written = io_->write(data, bytes);
    return written < 0 ? 0 : written;
}

std::int64_t SinkOutput::heardMicroseconds() {
    return sink_ && io_ ? sink_->processedUSecs() : 0;
}

bool SinkOutput::failed() const {
    if (!sink_)
        return false;
    const QAudio::Error error = sink_->error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

SilentClockOutput::SilentClockOutput(std::int64_t startMicroseconds) : offset_(startMicroseconds) {}

bool SilentClockOutput::start() {
    // offset_ is kept, so a clock built at a position continues from it; stop clears it, so any
    // later start begins at 0.
    accumulated_ = 0;
    running_ = true;
    clock_.start();
    return true;
}

void SilentClockOutput::stop() {
    running_ = false;
    accumulated_ = 0;
    offset_ = 0;
}

void SilentClockOutput::suspend() {
    if (!running_)
        return;
    // The running span is added in microseconds; resume restarts the timer, so the time spent
    // paused is not counted.
    accumulated_ += clock_.nsecsElapsed() / 1000;
    running_ = false;
}

void SilentClockOutput::resume() {
    if (running_)
        return;
    running_ = true;
    clock_.restart();
}

std::int64_t SilentClockOutput::bytesFree() const {
    return std::numeric_limits<std::int32_t>::max();
}

std::int64_t SilentClockOutput::write(const char*, std::int64_t bytes) {
    return bytes;
}

std::int64_t SilentClockOutput::heardMicroseconds() {
    return offset_ + accumulated_ + (running_ ? clock_.nsecsElapsed() / 1000 : 0);
}

} // namespace morvane
