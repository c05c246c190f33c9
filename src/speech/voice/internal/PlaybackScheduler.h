#pragma once
// Plays a voice's streams one after the other and raises each stream's events when their sound is heard:
// the output and its clock, the silence that gives a stream's first events their lead, the fall back to a
// silent clock when the output stalls or breaks, and the timer that wakes up for the next event. The voice
// keeps the queue of texts (what to synthesize, purge, the voice's settings); it hands each stream in, and
// the sound and placed events of the stream as the engine delivers them, and hears back through its
// listener.
//
// Events are raised a lead early (the voice's event lead, plus the clock's uncertainty on a device). Ticks
// nest: a listener that lets pending events run receives the events fallen due meanwhile inside its yield.

#include "speech/voice/AudioFormat.h"
#include "speech/voice/internal/AudioOutputBackend.h"
#include "speech/voice/internal/SynthesisTimeline.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>

namespace morvane {

struct PlaybackStream {
    int number = 0;
    PcmFormat streamFormat;
    PcmFormat playbackFormat;
    bool audible = false; // false: timed by a silent clock
    QAudioDevice device;
    std::deque<QByteArray> audio;
    qsizetype frontOffset = 0;
    std::int64_t bytesWritten = 0;
    // Silence played before the stream's sound, so that its first events can be raised ahead of their
    // sound like all the others; the stream's own clock starts after it.
    std::int64_t prerollMicroseconds = 0;
    std::deque<ScheduledEvent> events;
    bool synthesisDone = false;
    std::int64_t totalSamples = 0;
    bool started = false;
    int currentViseme = 0;
    std::int64_t currentVisemeSample = 0;
};

// What the scheduler tells its voice. Each call that raises something returns false when the voice was
// destroyed meanwhile (by an event handler): the scheduler, part of it, then returns at once.
class PlaybackListener {
public:
    virtual ~PlaybackListener() = default;
    // Before each tick: hand in the sound and events the engine has delivered since (AddChunk).
    virtual void DeliverChunks() = 0;
    virtual bool StreamStarted(int streamNumber) = 0;
    virtual bool EventDue(const ScheduledEvent& event, int streamNumber, qint64 streamPosition) = 0;
    // A purged stream that had started: a viseme back to silence (when its mouth was not silent).
    virtual bool StreamCutShort(int streamNumber, qint64 streamPosition, int duration, int currentViseme) = 0;
    // moreQueued: another stream follows.
    virtual bool StreamEnded(int streamNumber, qint64 streamPosition, bool moreQueued) = 0;
};

class PlaybackScheduler {
public:
    // engineSampleRate: the rate of the samples the events are placed at.
    PlaybackScheduler(PlaybackListener& listener, int engineSampleRate, int eventLeadMilliseconds);
    ~PlaybackScheduler();
    PlaybackScheduler(const PlaybackScheduler&) = delete;
    PlaybackScheduler& operator=(const PlaybackScheduler&) = delete;

    void Enqueue(PlaybackStream stream);
    // Sound (in the stream's playback format) and events of a queued stream; last: its synthesis is done,
    // producedSamples engine samples long. A stream no longer queued is ignored.
    void AddChunk(int streamNumber, QByteArray audio, std::vector<ScheduledEvent> events, bool last,
                  std::int64_t producedSamples);
    // Drops every stream; one that had started ends (with a viseme back to silence first) on the next turn
    // of the event loop, not inside this call.
    void Purge();
    void Pause();
    void Resume();
    bool IsPaused() const { return paused_; }
    // Streams queued or playing, or the ending of a purged one still to be raised.
    bool Busy() const { return !streams_.empty() || !closing_.empty(); }
    bool HasStreams() const { return !streams_.empty(); }

    int EventLeadMilliseconds() const { return eventLeadMilliseconds_; }
    // Applies from the next event on, also in the middle of a stream.
    void SetEventLeadMilliseconds(int milliseconds);

private:
    struct ClosingEvent {
        bool endStream = false; // otherwise a viseme back to silence
        int streamNumber = 0;
        qint64 streamPosition = 0;
        int duration = 0;
        int currentViseme = 0;
    };
    enum class Arming { NextTick, HandlerYield };

    void Kick();
    void Tick();
    // False when the voice was destroyed by an event handler.
    bool RunTick();
    void ArmTimer(Arming arming);
    void StartOutput(PlaybackStream& stream);
    void Feed(PlaybackStream& stream);
    void WatchOutput(PlaybackStream& stream, std::int64_t heard);
    void SwitchToSilentClock(PlaybackStream& stream, std::int64_t heard);
    bool Ended(const PlaybackStream& stream, std::int64_t heard) const;
    bool Dispatch(PlaybackStream& stream, const ScheduledEvent& event);

    std::int64_t Microseconds(std::int64_t samples) const { return samples * 1'000'000 / sampleRate_; }
    std::int64_t SamplesAt(std::int64_t microsecondsHeard) const {
        return microsecondsHeard * sampleRate_ / 1'000'000;
    }
    // How much of the stream has been heard, in microseconds; negative during its lead-in silence.
    std::int64_t HeardInStream(const PlaybackStream& stream) const {
        return output_->heardMicroseconds() - stream.prerollMicroseconds;
    }
    std::int64_t LeadMicroseconds() const;
    qint64 StreamBytes(const PlaybackStream& stream, std::int64_t samples) const;

    PlaybackListener& listener_;
    int sampleRate_;
    int eventLeadMilliseconds_;
    bool paused_ = false;

    QObject context_; // the timers' receiver: gone with the scheduler
    QTimer timer_;
    QTimer idleClose_;
    std::deque<PlaybackStream> streams_;
    std::deque<ClosingEvent> closing_;
    std::unique_ptr<SinkOutput> sink_;
    std::unique_ptr<SilentClockOutput> silent_;
    AudioOutputBackend* output_ = nullptr;
    std::int64_t lastHeard_ = -1;
    QElapsedTimer heardMoved_;
    // Counts the calls that change the streams, so a tick notices what an event handler did.
    quint64 changes_ = 0;
    // Ticks running: more than one while an event handler lets pending events run.
    int tickDepth_ = 0;
};

} // namespace morvane
