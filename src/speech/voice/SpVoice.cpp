#include "speech/voice/SpVoice.h"

#include "speech/voice/AudioFormat.h"
#include "speech/voice/internal/AudioOutputBackend.h"
#include "speech/voice/internal/EspeakEngine.h"
#include "speech/voice/internal/SynthesisWorker.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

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

SpeechFailure EngineUnavailable(const QString& why) {
    return SpeechFailure{SpeechErrorKind::EngineUnavailable, why};
}

SpObjectToken OutputToken(const QAudioDevice& device) {
    SpObjectToken token;
    token.Id = QString::fromUtf8(device.id());
    token.Description = device.description();
    token.Category = SpeechTokenCategory::AudioOutput;
    return token;
}

struct PlaybackStream {
    int number = 0;
    PcmFormat streamFormat;
    PcmFormat playbackFormat;
    bool audible = false;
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

// Events of a purged stream, raised on the next turn of the event loop rather than inside the call that
// purged.
struct ClosingEvent {
    bool endStream = false; // otherwise a viseme back to silence
    int streamNumber = 0;
    qint64 streamPosition = 0;
    int duration = 0;
    int currentViseme = 0;
};

} // namespace

class SpVoice::Impl {
public:
    Impl(SpVoice* voice, SpVoiceOptions givenOptions);
    ~Impl();

    SpeechExpected<int> speak(QString text, int flags);
    void purge();
    SpeechResult pause();
    SpeechResult resume();
    bool waitUntilDone(int milliseconds);

    QList<QAudioDevice> outputs() const {
        return options.audioOutputs ? options.audioOutputs() : QMediaDevices::audioOutputs();
    }
    std::optional<QAudioDevice> currentDevice() const;

    void kick();
    void tick();
    // False when the voice was destroyed by an event handler.
    bool runTick(const QPointer<SpVoice>& guard);
    void scheduleNext();
    void drainChunks();
    void startOutput(PlaybackStream& stream);
    void feed(PlaybackStream& stream);
    void watchOutput(PlaybackStream& stream, std::int64_t heard);
    void switchToSilentClock(PlaybackStream& stream, std::int64_t heard);
    bool ended(const PlaybackStream& stream, std::int64_t heard) const;
    enum class Arming { NextTick, HandlerYield };
    void armTimer(Arming arming);
    bool dispatch(PlaybackStream& stream, const ScheduledEvent& event, const QPointer<SpVoice>& guard);

    std::int64_t microseconds(std::int64_t samples) const {
        return samples * 1'000'000 / engine.sampleRate();
    }
    std::int64_t samplesAt(std::int64_t microsecondsHeard) const {
        return microsecondsHeard * engine.sampleRate() / 1'000'000;
    }
    // How much of the stream has been heard, in microseconds; negative during its lead-in silence.
    std::int64_t heardInStream(const PlaybackStream& stream) const {
        return output->heardMicroseconds() - stream.prerollMicroseconds;
    }
    std::int64_t leadMicroseconds() const {
        const std::int64_t clock = output && output->audible() ? ClockUncertaintyMicroseconds : 0;
        return static_cast<std::int64_t>(options.eventLeadMilliseconds) * 1000 + clock +
               DispatchSlackMicroseconds;
    }
    qint64 streamBytes(const PlaybackStream& stream, std::int64_t samples) const {
        const double frames =
            static_cast<double>(samples) * stream.streamFormat.sampleRate / engine.sampleRate();
        return static_cast<qint64>(std::llround(frames)) * stream.streamFormat.bytesPerFrame();
    }

    SpVoice* q;
    SpVoiceOptions options;
    EspeakEngine& engine;
    std::unique_ptr<SynthesisWorker> worker;

    QTimer timer;
    QTimer idleClose;
    int rate = 0;
    int volume = 100;
    QString voiceIdentifier;
    QByteArray chosenOutput; // empty: the system's default output
    int formatType = SAFT22kHz16BitMono;
    bool allowFormatChanges = true;
    int interests = SVEAllEvents;
    bool paused = false;

    std::deque<PlaybackStream> streams;
    std::deque<ClosingEvent> closing;
    std::unique_ptr<SinkOutput> sink;
    std::unique_ptr<SilentClockOutput> silent;
    AudioOutputBackend* output = nullptr;
    std::int64_t lastHeard = -1;
    QElapsedTimer heardMoved;

    int lastStreamNumber = 0;
    SpVoiceStatus status;
    // Counts the calls that change the streams, so a tick notices what an event handler did.
    quint64 changes = 0;
    // Ticks running: more than one while an event handler lets pending events run.
    int tickDepth = 0;
};

SpVoice::Impl::Impl(SpVoice* voice, SpVoiceOptions givenOptions)
    : q(voice), options(std::move(givenOptions)), engine(EspeakEngine::Instance(options.engineDataPath)) {
    if (engine.ok()) {
        worker = std::make_unique<SynthesisWorker>(engine);
        voiceIdentifier = engine.defaultVoiceIdentifier();
    }
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, q, [this] { tick(); });
    idleClose.setSingleShot(true);
    QObject::connect(&idleClose, &QTimer::timeout, q, [this] {
        if (streams.empty() && sink)
            sink->stop();
    });
}

SpVoice::Impl::~Impl() {
    timer.stop();
    idleClose.stop();
    worker.reset();
    output = nullptr;
    sink.reset();
    silent.reset();
}

std::optional<QAudioDevice> SpVoice::Impl::currentDevice() const {
    const QList<QAudioDevice> devices = outputs();
    if (devices.isEmpty())
        return std::nullopt;
    if (!chosenOutput.isEmpty()) {
        for (const QAudioDevice& device : devices)
            if (device.id() == chosenOutput)
                return device;
    }
    for (const QAudioDevice& device : devices)
        if (device.isDefault())
            return device;
    return devices.front();
}

SpeechExpected<int> SpVoice::Impl::speak(QString text, int flags) {
    if (!worker)
        return EngineUnavailable(engine.error());
    if (options.refuseSpeak)
        if (std::optional<SpeechFailure> refused = options.refuseSpeak())
            return *refused;
    if (flags & SVSFIsFilename) {
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly))
            return SpeechFailure{SpeechErrorKind::FileUnreadable,
                                 QStringLiteral("The file \"%1\" cannot be read.").arg(text)};
        text = QString::fromUtf8(file.readAll());
    }
    if (flags & SVSFPurgeBeforeSpeak)
        purge();
    if (text.isEmpty())
        return 0;

    PlaybackStream stream;
    stream.number = ++lastStreamNumber;
    stream.streamFormat = PcmFormatForType(formatType).value_or(EnginePcmFormat());
    stream.playbackFormat = stream.streamFormat;
    if (const std::optional<QAudioDevice> device = currentDevice()) {
        stream.audible = true;
        stream.device = *device;
        if (!device->isFormatSupported(ToQAudioFormat(stream.streamFormat)))
            stream.playbackFormat = FromQAudioFormat(device->preferredFormat());
    }

    SynthesisJob job;
    job.generation = worker->generation();
    job.streamNumber = stream.number;
    job.text = text;
    job.request.utf8Text = text.toUtf8();
    job.request.markup =
        (flags & SVSFIsXML) || (!(flags & SVSFIsNotXML) && text.trimmed().startsWith(QLatin1Char('<')));
    job.request.speakPunctuation = (flags & SVSFNLPSpeakPunc) != 0;
    job.request.voiceIdentifier = voiceIdentifier;
    job.request.speed = EngineSpeedForRate(rate);
    job.request.amplitude = AmplitudeForVolume(volume);
    job.streamFormat = stream.streamFormat;
    job.playbackFormat = stream.playbackFormat;
    job.deliverAudio = stream.audible;
    worker->submit(std::move(job));

    streams.push_back(std::move(stream));
    status.LastStreamNumberQueued = lastStreamNumber;
    status.RunningState = SRSEIsSpeaking;
    ++changes;
    kick();
    if (!(flags & SVSFlagsAsync))
        waitUntilDone(-1);
    return lastStreamNumber;
}

void SpVoice::Impl::purge() {
    ++changes;
    worker->purge();
    (void)worker->takeChunks();
    if (!streams.empty() && streams.front().started) {
        const PlaybackStream& stream = streams.front();
        const std::int64_t heard = output ? heardInStream(stream) : 0;
        std::int64_t sample = std::max<std::int64_t>(0, samplesAt(heard));
        if (stream.synthesisDone)
            sample = std::min(sample, stream.totalSamples);
        if (stream.currentViseme != 0) {
            ClosingEvent silence;
            silence.streamNumber = stream.number;
            silence.streamPosition = streamBytes(stream, sample);
            silence.duration = static_cast<int>(
                std::max<std::int64_t>(0, microseconds(sample - stream.currentVisemeSample)) / 1000);
            silence.currentViseme = stream.currentViseme;
            closing.push_back(silence);
        }
        ClosingEvent end;
        end.endStream = true;
        end.streamNumber = stream.number;
        end.streamPosition = streamBytes(stream, sample);
        closing.push_back(end);
        if (output)
            output->stop();
        output = nullptr;
    }
    streams.clear();
    status.RunningState = SRSEDone;
    status.VisemeId = 0;
    status.PhonemeId.clear();
    kick();
}

SpeechResult SpVoice::Impl::pause() {
    if (!worker)
        return EngineUnavailable(engine.error());
    ++changes;
    if (paused)
        return {};
    paused = true;
    if (!streams.empty() && streams.front().started && output)
        output->suspend();
    kick();
    return {};
}

SpeechResult SpVoice::Impl::resume() {
    if (!worker)
        return EngineUnavailable(engine.error());
    ++changes;
    if (!paused)
        return {};
    paused = false;
    if (!streams.empty() && streams.front().started && output)
        output->resume();
    lastHeard = -1;
    heardMoved.restart();
    kick();
    return {};
}

bool SpVoice::Impl::waitUntilDone(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QPointer<SpVoice> guard(q);
    while (!streams.empty() || !closing.empty()) {
        if (milliseconds >= 0 && elapsed.elapsed() >= milliseconds)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        if (!guard)
            return true;
    }
    return true;
}

void SpVoice::Impl::kick() {
    if (tickDepth == 0)
        timer.start(0);
}

void SpVoice::Impl::tick() {
    // Ticks nest: a handler that lets pending events run (as the window's viseme handler does) receives the
    // events that fall due meanwhile inside its yield, as queued window messages would be, and can go on
    // with the newest of them. The outer tick then finds the streams moved under it.
    if (tickDepth > 0)
        ++changes;
    ++tickDepth;
    const QPointer<SpVoice> guard(q);
    if (!runTick(guard))
        return; // the voice is gone, and this with it
    --tickDepth;
    scheduleNext();
}

bool SpVoice::Impl::runTick(const QPointer<SpVoice>& guard) {
    while (!closing.empty()) {
        const ClosingEvent event = closing.front();
        closing.pop_front();
        if (event.endStream) {
            if (interests & SVEEndInputStream)
                emit q->EndStream(event.streamNumber, event.streamPosition);
        } else if (interests & SVEViseme) {
            emit q->Viseme(event.streamNumber, event.streamPosition, event.duration, 0, SVF_None,
                           event.currentViseme);
        }
        if (!guard)
            return false;
    }
    drainChunks();

    // Bounded so that handlers that keep changing the voice cannot hold the thread here.
    for (int round = 0; round < 64; ++round) {
        if (streams.empty())
            return true;
        const quint64 before = changes;
        PlaybackStream& stream = streams.front();
        if (!stream.started) {
            if (paused || (stream.audio.empty() && !stream.synthesisDone && stream.audible))
                return true;
            if (!stream.audible && stream.events.empty() && !stream.synthesisDone)
                return true; // nothing to time yet
            startOutput(stream);
            stream.started = true;
            status.CurrentStreamNumber = stream.number;
            status.RunningState = SRSEIsSpeaking;
            if (interests & SVEStartInputStream) {
                emit q->StartStream(stream.number, 0);
                if (!guard)
                    return false;
                if (changes != before)
                    continue;
            }
        }

        feed(stream);
        const std::int64_t heard = heardInStream(stream);
        watchOutput(stream, heard);
        // Read at every tick, so a lead changed while a stream plays applies from its next event on.
        const std::int64_t lead = leadMicroseconds();
        while (!stream.events.empty() && microseconds(stream.events.front().sample) - lead <= heard) {
            const ScheduledEvent event = std::move(stream.events.front());
            stream.events.pop_front();
            // The handler may hold the thread for a frame or two: the output gets all it takes first.
            feed(stream);
            armTimer(Arming::HandlerYield);
            if (!dispatch(stream, event, guard))
                return false;
            if (changes != before)
                break;
        }
        if (changes != before)
            continue;

        if (!ended(stream, heard))
            return true;
        const int number = stream.number;
        const qint64 end = streamBytes(stream, stream.totalSamples);
        streams.pop_front();
        if (streams.empty()) {
            status.RunningState = SRSEDone;
            idleClose.start(IdleCloseMilliseconds);
        }
        if (interests & SVEEndInputStream) {
            emit q->EndStream(number, end);
            if (!guard)
                return false;
        }
    }
    return true;
}

void SpVoice::Impl::scheduleNext() {
    armTimer(Arming::NextTick);
}

// Before an event is raised the timer is set for the event after it, and to fire at once if that one is
// due already, so that a handler that yields receives it. Otherwise a due event waits at least a
// millisecond: it is only left over when a handler changed the streams, and the next tick sorts that out.
void SpVoice::Impl::armTimer(Arming arming) {
    if (!closing.empty()) {
        timer.start(0);
        return;
    }
    if (streams.empty()) {
        timer.stop();
        return;
    }
    int interval = paused ? PausedTickMilliseconds : TickMilliseconds;
    const PlaybackStream& stream = streams.front();
    if (!paused && stream.started && output && !stream.events.empty()) {
        const std::int64_t wait =
            microseconds(stream.events.front().sample) - leadMicroseconds() - heardInStream(stream);
        const int soonest = arming == Arming::HandlerYield ? 0 : 1;
        interval = static_cast<int>(std::clamp<std::int64_t>(wait / 1000, soonest, interval));
    } else if (!paused && !stream.started) {
        interval = FirstSoundPollMilliseconds;
    }
    timer.start(interval);
}

void SpVoice::Impl::drainChunks() {
    if (!worker)
        return;
    for (SynthesisChunk& chunk : worker->takeChunks()) {
        if (chunk.generation != worker->generation())
            continue;
        auto stream = std::find_if(streams.begin(), streams.end(),
                                   [&](const PlaybackStream& s) { return s.number == chunk.streamNumber; });
        if (stream == streams.end())
            continue;
        if (!chunk.audio.isEmpty() && stream->audible)
            stream->audio.push_back(std::move(chunk.audio));
        for (ScheduledEvent& event : chunk.events)
            stream->events.push_back(std::move(event));
        if (chunk.last) {
            stream->synthesisDone = true;
            stream->totalSamples = chunk.producedSamples;
        }
    }
}

void SpVoice::Impl::startOutput(PlaybackStream& stream) {
    idleClose.stop();
    output = nullptr;
    if (stream.audible) {
        if (!sink || sink->device() != stream.device || !(sink->format() == stream.playbackFormat))
            sink = std::make_unique<SinkOutput>(stream.device, stream.playbackFormat);
        else
            sink->stop();
        if (sink->start())
            output = sink.get();
        else
            stream.audible = false;
    }
    if (!output) {
        stream.audio.clear();
        stream.frontOffset = 0;
        silent = std::make_unique<SilentClockOutput>(0);
        silent->start();
        output = silent.get();
    }
    // Events are raised a lead before their sound; those of the stream's first moments would be due before
    // the output even started, and come late. A little silence first gives them their lead.
    const std::int64_t firstEvent = stream.events.empty() ? 0 : microseconds(stream.events.front().sample);
    const std::int64_t preroll = std::max<std::int64_t>(0, leadMicroseconds() - firstEvent);
    if (output->audible()) {
        const PcmFormat& format = stream.playbackFormat;
        const std::int64_t frames = preroll * format.sampleRate / 1'000'000;
        const char silence = format.bitsPerSample == 8 ? char(0x80) : char(0);
        if (frames > 0) // an empty block would stop the feeding
            stream.audio.emplace_front(static_cast<qsizetype>(frames * format.bytesPerFrame()), silence);
        stream.prerollMicroseconds = frames * 1'000'000 / format.sampleRate;
    } else {
        stream.prerollMicroseconds = preroll;
    }
    lastHeard = -1;
    heardMoved.restart();
}

void SpVoice::Impl::feed(PlaybackStream& stream) {
    if (!output || !output->audible()) {
        stream.audio.clear();
        stream.frontOffset = 0;
        return;
    }
    std::int64_t free = output->bytesFree();
    while (free > 0 && !stream.audio.empty()) {
        const QByteArray& front = stream.audio.front();
        const std::int64_t remaining = front.size() - stream.frontOffset;
        const std::int64_t written =
            output->write(front.constData() + stream.frontOffset, std::min(free, remaining));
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

void SpVoice::Impl::watchOutput(PlaybackStream& stream, std::int64_t heard) {
    if (!output->audible())
        return;
    if (output->failed()) {
        switchToSilentClock(stream, heard);
        return;
    }
    if (paused || heard != lastHeard) {
        lastHeard = heard;
        heardMoved.restart();
        return;
    }
    const bool waiting = !stream.audio.empty() || !stream.events.empty() || !stream.synthesisDone;
    if (waiting && heardMoved.elapsed() > StallMilliseconds)
        switchToSilentClock(stream, heard);
}

void SpVoice::Impl::switchToSilentClock(PlaybackStream& stream, std::int64_t heard) {
    if (sink)
        sink->stop();
    stream.audible = false;
    stream.audio.clear();
    stream.frontOffset = 0;
    // The silent clock goes on from the output's position, lead-in included.
    silent = std::make_unique<SilentClockOutput>(heard + stream.prerollMicroseconds);
    silent->start();
    output = silent.get();
}

bool SpVoice::Impl::ended(const PlaybackStream& stream, std::int64_t heard) const {
    if (!stream.synthesisDone || !stream.events.empty() || !stream.audio.empty())
        return false;
    std::int64_t end = microseconds(stream.totalSamples);
    if (output->audible()) {
        const std::int64_t bytesPerSecond = static_cast<std::int64_t>(stream.playbackFormat.sampleRate) *
                                            stream.playbackFormat.bytesPerFrame();
        end = std::min(end, stream.bytesWritten * 1'000'000 / bytesPerSecond - stream.prerollMicroseconds);
    }
    // A resampled stream can end a frame short of the engine's length.
    return heard + 2000 >= end;
}

bool SpVoice::Impl::dispatch(PlaybackStream& stream, const ScheduledEvent& event,
                             const QPointer<SpVoice>& guard) {
    const int number = stream.number;
    const qint64 position = streamBytes(stream, event.sample);
    switch (event.kind) {
    case SpeechEventKind::Viseme:
        stream.currentViseme = event.nextId;
        stream.currentVisemeSample = event.sample;
        status.VisemeId = event.nextId;
        if (interests & SVEViseme)
            emit q->Viseme(number, position, event.duration, event.nextId, event.feature, event.currentId);
        break;
    case SpeechEventKind::Phoneme:
        status.PhonemeId = event.name;
        if (interests & SVEPhoneme)
            emit q->Phoneme(number, position, event.duration, event.name, event.feature, event.currentName);
        break;
    case SpeechEventKind::Word:
        status.InputWordPosition = event.textPosition;
        status.InputWordLength = event.textLength;
        if (interests & SVEWordBoundary)
            emit q->Word(number, position, event.textPosition, event.textLength);
        break;
    case SpeechEventKind::Sentence:
        status.InputSentencePosition = event.textPosition;
        status.InputSentenceLength = event.textLength;
        if (interests & SVESentenceBoundary)
            emit q->Sentence(number, position, event.textPosition, event.textLength);
        break;
    case SpeechEventKind::Bookmark:
        status.LastBookmark = event.name;
        status.LastBookmarkId = event.number;
        if (interests & SVEBookmark)
            emit q->Bookmark(number, position, event.name, event.number);
        break;
    case SpeechEventKind::VoiceChange:
        if (interests & SVEVoiceChange)
            emit q->VoiceChange(number, position, event.token);
        break;
    case SpeechEventKind::AudioLevel:
        if (interests & SVEAudioLevel)
            emit q->AudioLevel(number, position, event.number);
        break;
    }
    return !guard.isNull();
}

SpVoice::SpVoice(QObject* parent) : SpVoice(SpVoiceOptions{}, parent) {}

SpVoice::SpVoice(SpVoiceOptions options, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this, std::move(options))) {
    qRegisterMetaType<morvane::SpObjectToken>();
}

SpVoice::~SpVoice() = default;

bool SpVoice::IsInitialized() const {
    return impl_->worker != nullptr;
}

QString SpVoice::InitializationError() const {
    return impl_->engine.error();
}

SpeechExpected<int> SpVoice::Speak(const QString& text, int flags) {
    return impl_->speak(text, flags);
}

SpeechResult SpVoice::Pause() {
    return impl_->pause();
}

SpeechResult SpVoice::Resume() {
    return impl_->resume();
}

bool SpVoice::WaitUntilDone(int milliseconds) {
    return impl_->waitUntilDone(milliseconds);
}

int SpVoice::Rate() const {
    return impl_->rate;
}

void SpVoice::SetRate(int rate) {
    impl_->rate = AcceptedRate(rate);
}

int SpVoice::Volume() const {
    return impl_->volume;
}

void SpVoice::SetVolume(int volume) {
    impl_->volume = AcceptedVolume(volume);
}

SpObjectTokens SpVoice::GetVoices(const QString&, const QString&) const {
    QList<SpObjectToken> tokens;
    if (IsInitialized())
        for (const EngineVoice& voice : impl_->engine.voices())
            tokens.append(VoiceToken(voice));
    return SpObjectTokens(tokens);
}

SpObjectToken SpVoice::Voice() const {
    const EngineVoice* voice = impl_->engine.findVoice(impl_->voiceIdentifier);
    return voice ? VoiceToken(*voice) : SpObjectToken{};
}

SpeechResult SpVoice::SetVoice(const SpObjectToken& voice) {
    if (!IsInitialized())
        return EngineUnavailable(impl_->engine.error());
    const EngineVoice* known = impl_->engine.findVoice(voice.Id);
    if (!known || voice.Id.isEmpty())
        return SpeechFailure{SpeechErrorKind::InvalidArgument,
                             QStringLiteral("There is no voice \"%1\".").arg(voice.Id)};
    impl_->voiceIdentifier = known->identifier;
    return {};
}

SpObjectTokens SpVoice::GetAudioOutputs(const QString&, const QString&) const {
    QList<SpObjectToken> tokens;
    for (const QAudioDevice& device : impl_->outputs())
        tokens.append(OutputToken(device));
    return SpObjectTokens(tokens);
}

SpObjectToken SpVoice::AudioOutput() const {
    const std::optional<QAudioDevice> device = impl_->currentDevice();
    return device ? OutputToken(*device) : SpObjectToken{};
}

SpeechResult SpVoice::SetAudioOutput(const SpObjectToken& output) {
    const QList<QAudioDevice> devices = impl_->outputs();
    if (devices.isEmpty())
        return SpeechFailure{SpeechErrorKind::NoAudioOutput,
                             QStringLiteral("The system offers no audio output.")};
    const QByteArray id = output.Id.toUtf8();
    const bool known =
        !id.isEmpty() && std::any_of(devices.begin(), devices.end(),
                                     [&](const QAudioDevice& device) { return device.id() == id; });
    if (!known)
        return SpeechFailure{SpeechErrorKind::InvalidArgument,
                             QStringLiteral("There is no audio output \"%1\".").arg(output.Id)};
    impl_->chosenOutput = id;
    if (impl_->allowFormatChanges)
        impl_->formatType = SAFT22kHz16BitMono;
    return {};
}

SpMMAudioOut SpVoice::AudioOutputStream() const {
    SpMMAudioOut stream;
    (void)stream.Format.SetType(impl_->formatType);
    return stream;
}

SpeechResult SpVoice::SetAudioOutputStream(const SpMMAudioOut& stream) {
    const int type = stream.Format.Type();
    if (!PcmFormatForType(type))
        return SpeechFailure{SpeechErrorKind::InvalidArgument,
                             QStringLiteral("Audio format type %1 is not supported.").arg(type)};
    impl_->formatType = impl_->allowFormatChanges ? SAFT22kHz16BitMono : type;
    return {};
}

bool SpVoice::AllowAudioOutputFormatChangesOnNextSet() const {
    return impl_->allowFormatChanges;
}

void SpVoice::SetAllowAudioOutputFormatChangesOnNextSet(bool allow) {
    impl_->allowFormatChanges = allow;
}

int SpVoice::EventInterests() const {
    return impl_->interests;
}

void SpVoice::SetEventInterests(int interests) {
    impl_->interests = interests;
}

int SpVoice::EventLeadMilliseconds() const {
    return impl_->options.eventLeadMilliseconds;
}

void SpVoice::SetEventLeadMilliseconds(int milliseconds) {
    impl_->options.eventLeadMilliseconds = std::max(0, milliseconds);
}

SpVoiceStatus SpVoice::Status() const {
    return impl_->status;
}

bool SpVoice::IsPaused() const {
    return impl_->paused;
}

} // namespace morvane
