#include "speech/voice/internal/PlaybackScheduler.h"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

// How often the output is fed and the clock read while a stream plays (events in between get a timer of
// their own), and while paused.
constexpr int TickMilliseconds = 10;
constexpr int PausedTickMilliseconds = 50;
// A stream waiting for its first sound from the engine is looked at more often: that wait is heard as the
// delay between Speak and the voice.
constexpr int FirstSoundPollMilliseconds = 1;
// An output whose clock has not moved for this long while it has sound to play is given up for the silent
// clock, so that the events (and the mouth) go on.
constexpr std::int64_t StallMilliseconds = 2500;
// The device output stays open this long after a stream ends, so the end of its sound is not cut off.
constexpr int IdleCloseMilliseconds = 1000;
// Timers wake up a few milliseconds late on a busy machine: an event due this soon is raised now, so the
// lateness of the wake-up eats into this margin rather than into the event lead.
constexpr std::int64_t DispatchSlackMicroseconds = 2000;
// A device output's clock is only known to about 10 ms. Qt takes what the server has played as what it has
// read less an average of its recent latency readings; on a server that plays in blocks of 10 ms that average
// is off by up to half a block and changes at each timing update, and measured against a null sink's monitor
// the clock trails the sound by 0 to 9 ms. Events are raised that much earlier as well: a mouth a little
// early passes unnoticed, one a little late does not.
constexpr std::int64_t ClockUncertaintyMicroseconds = 10000;
// A resampled stream can end a frame short of the engine's length.
constexpr std::int64_t EndToleranceMicroseconds = 2000;
// Bounds one tick, so that handlers that keep changing the voice cannot hold the thread there.
constexpr int MostRoundsPerTick = 64;

} // namespace

PlaybackScheduler::PlaybackScheduler(PlaybackListener& listener, int engineSampleRate,
                                     int eventLeadMilliseconds)
    : listener_(listener), sampleRate_(std::max(1, engineSampleRate)),
      eventLeadMilliseconds_(std::max(0, eventLeadMilliseconds)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { Tick(); });
    idleClose_.setSingleShot(true);
    QObject::connect(&idleClose_, &QTimer::timeout, &context_, [this] {
        if (streams_.empty() && sink_)
            sink_->stop();
    });
}

PlaybackScheduler::~PlaybackScheduler() {
    timer_.stop();
    idleClose_.stop();
    output_ = nullptr;
    sink_.reset();
    silent_.reset();
}

void PlaybackScheduler::SetEventLeadMilliseconds(int milliseconds) {
    eventLeadMilliseconds_ = std::max(0, milliseconds);
}

std::int64_t PlaybackScheduler::LeadMicroseconds() const {
    const std::int64_t clock = output_ && output_->audible() ? ClockUncertaintyMicroseconds : 0;
    return static_cast<std::int64_t>(eventLeadMilliseconds_) * 1000 + clock + DispatchSlackMicroseconds;
}

qint64 PlaybackScheduler::StreamBytes(const PlaybackStream& stream, std::int64_t samples) const {
    const double frames = static_cast<double>(samples) * stream.streamFormat.sampleRate / sampleRate_;
    return static_cast<qint64>(std::llround(frames)) * stream.streamFormat.bytesPerFrame();
}

void PlaybackScheduler::Enqueue(PlaybackStream stream) {
    streams_.push_back(std::move(stream));
    ++changes_;
    Kick();
}

void PlaybackScheduler::AddChunk(int streamNumber, QByteArray audio, std::vector<ScheduledEvent> events,
                                 bool last, std::int64_t producedSamples) {
    auto stream = std::find_if(streams_.begin(), streams_.end(),
                               [&](const PlaybackStream& s) { return s.number == streamNumber; });
    if (stream == streams_.end())
        return;
    if (!audio.isEmpty() && stream->audible)
        stream->audio.push_back(std::move(audio));
    for (ScheduledEvent& event : events)
        stream->events.push_back(std::move(event));
    if (last) {
        stream->synthesisDone = true;
        stream->totalSamples = producedSamples;
    }
}

void PlaybackScheduler::Purge() {
    ++changes_;
    if (!streams_.empty() && streams_.front().started) {
        const PlaybackStream& stream = streams_.front();
        const std::int64_t heard = output_ ? HeardInStream(stream) : 0;
        std::int64_t sample = std::max<std::int64_t>(0, SamplesAt(heard));
        if (stream.synthesisDone)
            sample = std::min(sample, stream.totalSamples);
        if (stream.currentViseme != 0) {
            ClosingEvent silence;
            silence.streamNumber = stream.number;
            silence.streamPosition = StreamBytes(stream, sample);
            silence.duration = static_cast<int>(
                std::max<std::int64_t>(0, Microseconds(sample - stream.currentVisemeSample)) / 1000);
            silence.currentViseme = stream.currentViseme;
            closing_.push_back(silence);
        }
        ClosingEvent end;
        end.endStream = true;
        end.streamNumber = stream.number;
        end.streamPosition = StreamBytes(stream, sample);
        closing_.push_back(end);
        if (output_)
            output_->stop();
        output_ = nullptr;
    }
    streams_.clear();
    Kick();
}

void PlaybackScheduler::Pause() {
    ++changes_;
    if (paused_)
        return;
    paused_ = true;
    if (!streams_.empty() && streams_.front().started && output_)
        output_->suspend();
    Kick();
}

void PlaybackScheduler::Resume() {
    ++changes_;
    if (!paused_)
        return;
    paused_ = false;
    if (!streams_.empty() && streams_.front().started && output_)
        output_->resume();
    lastHeard_ = -1;
    heardMoved_.restart();
    Kick();
}

void PlaybackScheduler::Kick() {
    if (tickDepth_ == 0)
        timer_.start(0);
}

void PlaybackScheduler::Tick() {
    // Ticks nest: a handler that lets pending events run (as the window's viseme handler does) receives the
    // events that fall due meanwhile inside its yield, as queued window messages would be, and can go on
    // with the newest of them. The outer tick then finds the streams moved under it.
    if (tickDepth_ > 0)
        ++changes_;
    ++tickDepth_;
    if (!RunTick())
        return; // the voice is gone, and this with it
    --tickDepth_;
    ArmTimer(Arming::NextTick);
}

bool PlaybackScheduler::RunTick() {
    while (!closing_.empty()) {
        const ClosingEvent event = closing_.front();
        closing_.pop_front();
        const bool alive =
            event.endStream
                ? listener_.StreamEnded(event.streamNumber, event.streamPosition, !streams_.empty())
                : listener_.StreamCutShort(event.streamNumber, event.streamPosition, event.duration,
                                           event.currentViseme);
        if (!alive)
            return false;
    }
    listener_.DeliverChunks();

    for (int round = 0; round < MostRoundsPerTick; ++round) {
        if (streams_.empty())
            return true;
        const quint64 before = changes_;
        PlaybackStream& stream = streams_.front();
        if (!stream.started) {
            if (paused_ || (stream.audio.empty() && !stream.synthesisDone && stream.audible))
                return true;
            if (!stream.audible && stream.events.empty() && !stream.synthesisDone)
                return true; // nothing to time yet
            StartOutput(stream);
            stream.started = true;
            if (!listener_.StreamStarted(stream.number))
                return false;
            if (changes_ != before)
                continue;
        }

        Feed(stream);
        const std::int64_t heard = HeardInStream(stream);
        WatchOutput(stream, heard);
        // Read at every tick, so a lead changed while a stream plays applies from its next event on.
        const std::int64_t lead = LeadMicroseconds();
        while (!stream.events.empty() && Microseconds(stream.events.front().sample) - lead <= heard) {
            const ScheduledEvent event = std::move(stream.events.front());
            stream.events.pop_front();
            // The handler may hold the thread for a frame or two: the output gets all it takes first.
            Feed(stream);
            ArmTimer(Arming::HandlerYield);
            if (!Dispatch(stream, event))
                return false;
            if (changes_ != before)
                break;
        }
        if (changes_ != before)
            continue;

        if (!Ended(stream, heard))
            return true;
        const int number = stream.number;
        const qint64 end = StreamBytes(stream, stream.totalSamples);
        streams_.pop_front();
        if (streams_.empty())
            idleClose_.start(IdleCloseMilliseconds);
        if (!listener_.StreamEnded(number, end, !streams_.empty()))
            return false;
    }
    return true;
}

// Before an event is raised the timer is set for the event after it, and to fire at once if that one is
// due already, so that a handler that yields receives it. Otherwise a due event waits at least a
// millisecond: it is only left over when a handler changed the streams, and the next tick sorts that out.
void PlaybackScheduler::ArmTimer(Arming arming) {
    if (!closing_.empty()) {
        timer_.start(0);
        return;
    }
    if (streams_.empty()) {
        timer_.stop();
        return;
    }
    int interval = paused_ ? PausedTickMilliseconds : TickMilliseconds;
    const PlaybackStream& stream = streams_.front();
    if (!paused_ && stream.started && output_ && !stream.events.empty()) {
        const std::int64_t wait =
            Microseconds(stream.events.front().sample) - LeadMicroseconds() - HeardInStream(stream);
        const int soonest = arming == Arming::HandlerYield ? 0 : 1;
        interval = static_cast<int>(std::clamp<std::int64_t>(wait / 1000, soonest, interval));
    } else if (!paused_ && !stream.started) {
        interval = FirstSoundPollMilliseconds;
    }
    timer_.start(interval);
}

void PlaybackScheduler::StartOutput(PlaybackStream& stream) {
    idleClose_.stop();
    output_ = nullptr;
    if (stream.audible) {
        if (!sink_ || sink_->device() != stream.device || !(sink_->format() == stream.playbackFormat))
            sink_ = std::make_unique<SinkOutput>(stream.device, stream.playbackFormat);
        else
            sink_->stop();
        if (sink_->start())
            output_ = sink_.get();
        else
            stream.audible = false;
    }
    if (!output_) {
        stream.audio.clear();
        stream.frontOffset = 0;
        silent_ = std::make_unique<SilentClockOutput>(0);
        silent_->start();
        output_ = silent_.get();
    }
    // Events are raised a lead before their sound; those of the stream's first moments would be due before
    // the output even started, and come late. A little silence first gives them their lead.
    const std::int64_t firstEvent = stream.events.empty() ? 0 : Microseconds(stream.events.front().sample);
    const std::int64_t preroll = std::max<std::int64_t>(0, LeadMicroseconds() - firstEvent);
    if (output_->audible()) {
        const PcmFormat& format = stream.playbackFormat;
        const std::int64_t frames = preroll * format.sampleRate / 1'000'000;
        const char silence = format.bitsPerSample == 8 ? char(0x80) : char(0);
        if (frames > 0) // an empty block would stop the feeding
            stream.audio.emplace_front(static_cast<qsizetype>(frames * format.bytesPerFrame()), silence);
        stream.prerollMicroseconds = frames * 1'000'000 / format.sampleRate;
    } else {
        stream.prerollMicroseconds = preroll;
    }
    lastHeard_ = -1;
    heardMoved_.restart();
}

void PlaybackScheduler::Feed(PlaybackStream& stream) {
    if (!output_ || !output_->audible()) {
        stream.audio.clear();
        stream.frontOffset = 0;
        return;
    }
    std::int64_t free = output_->bytesFree();
    while (free > 0 && !stream.audio.empty()) {
        const QByteArray& front = stream.audio.front();
        const std::int64_t remaining = front.size() - stream.frontOffset;
        const std::int64_t written =
            output_->write(front.constData() + stream.frontOffset, std::min(free, remaining));
        if (written <= 0)
            break;
        stream.frontOffset += written;
        stream.bytesWritten += written;
        free -= written;
        if (stream.frontOffset >= front.size()) {
            stream.audio.pop_front();
            stream.frontOffset = 0;
        }
    }
}

void PlaybackScheduler::WatchOutput(PlaybackStream& stream, std::int64_t heard) {
    if (!output_->audible())
        return;
    if (output_->failed()) {
        SwitchToSilentClock(stream, heard);
        return;
    }
    if (paused_ || heard != lastHeard_) {
        lastHeard_ = heard;
        heardMoved_.restart();
        return;
    }
    const bool waiting = !stream.audio.empty() || !stream.events.empty() || !stream.synthesisDone;
    if (waiting && heardMoved_.elapsed() > StallMilliseconds)
        SwitchToSilentClock(stream, heard);
}

void PlaybackScheduler::SwitchToSilentClock(PlaybackStream& stream, std::int64_t heard) {
    if (sink_)
        sink_->stop();
    stream.audible = false;
    stream.audio.clear();
    stream.frontOffset = 0;
    // The silent clock goes on from the output's position, lead-in included.
    silent_ = std::make_unique<SilentClockOutput>(heard + stream.prerollMicroseconds);
    silent_->start();
    output_ = silent_.get();
}

bool PlaybackScheduler::Ended(const PlaybackStream& stream, std::int64_t heard) const {
    if (!stream.synthesisDone || !stream.events.empty() || !stream.audio.empty())
        return false;
    std::int64_t end = Microseconds(stream.totalSamples);
    if (output_->audible()) {
        const std::int64_t bytesPerSecond = static_cast<std::int64_t>(stream.playbackFormat.sampleRate) *
                                            stream.playbackFormat.bytesPerFrame();
        end = std::min(end, stream.bytesWritten * 1'000'000 / bytesPerSecond - stream.prerollMicroseconds);
    }
    return heard + EndToleranceMicroseconds >= end;
}

bool PlaybackScheduler::Dispatch(PlaybackStream& stream, const ScheduledEvent& event) {
    if (event.kind == SpeechEventKind::Viseme) {
        stream.currentViseme = event.nextId;
        stream.currentVisemeSample = event.sample;
    }
    return listener_.EventDue(event, stream.number, StreamBytes(stream, event.sample));
}

} // namespace morvane
