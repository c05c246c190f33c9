/*
 * Implements the voice on top of the shared engine, a synthesis worker thread and a playback
 * scheduler. speak builds a PlaybackStream (number, formats, device) and a matching SynthesisJob
 * tagged with the worker's current generation, submits the job and enqueues the stream. The
 * scheduler then calls DeliverChunks to pull synthesized chunks, dropping any whose generation no
 * longer matches. It also calls back StreamStarted, EventDue, StreamCutShort and StreamEnded,
 * which update the status and emit the signals allowed by the interest mask. Each callback returns
 * whether the voice still exists after its handlers ran. The public SpVoice methods forward to
 * Impl or read and write its settings.
 */
#include "speech/voice/SpVoice.h"

#include "speech/voice/AudioFormat.h"
#include "speech/voice/internal/EspeakEngine.h"
#include "speech/voice/internal/PlaybackScheduler.h"
#include "speech/voice/internal/SynthesisWorker.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace morvane {
namespace {

SpeechFailure EngineUnavailable(const QString& why) {
    return SpeechFailure{SpeechErrorKind::EngineUnavailable, why};
}

// The Id is the device's id bytes read as UTF-8; SetAudioOutput encodes it back to UTF-8 to
// compare it with device ids.
SpObjectToken OutputToken(const QAudioDevice& device) {
    SpObjectToken token;
    token.Id = QString::fromUtf8(device.id());
    token.Description = device.description();
    token.Category = SpeechTokenCategory::AudioOutput;
    return token;
}

} // namespace

// The voice's queue: the settings a Speak takes, the texts handed to the engine's worker, and the events
// the playback raises, turned into the voice's signals. When each stream is heard is the scheduler's.
class SpVoice::Impl : public PlaybackListener {
public:
    Impl(SpVoice* voice, SpVoiceOptions givenOptions);
    ~Impl() override;

    SpeechExpected<int> speak(QString text, int flags);
    void purge();
    SpeechResult pause();
    SpeechResult resume();
    bool waitUntilDone(int milliseconds);

    // An injected list in the options replaces the system's list everywhere the voice looks for
    // devices.
    QList<QAudioDevice> outputs() const {
        return options.audioOutputs ? options.audioOutputs() : QMediaDevices::audioOutputs();
    }
    std::optional<QAudioDevice> currentDevice() const;

    void DeliverChunks() override;
    bool StreamStarted(int streamNumber) override;
    bool EventDue(const ScheduledEvent& event, int streamNumber, qint64 streamPosition) override;
    bool StreamCutShort(int streamNumber, qint64 streamPosition, int duration, int currentViseme) override;
    bool StreamEnded(int streamNumber, qint64 streamPosition, bool moreQueued) override;

    SpVoice* q;
    SpVoiceOptions options;
    EspeakEngine& engine;
    std::unique_ptr<SynthesisWorker> worker;
    PlaybackScheduler playback;

    int rate = 0;
    int volume = 100;
    QString voiceIdentifier;
    QByteArray chosenOutput; // empty: the system's default output
    // A type number; speak falls back to the engine's format when it is none of the 36.
    int formatType = SAFT22kHz16BitMono;
    bool allowFormatChanges = true;
    int interests = SVEAllEvents;

    // Counts up across the voice's life, and a purge does not reset it, so stream numbers never
    // repeat.
    int lastStreamNumber = 0;
    SpVoiceStatus status;
};

SpVoice::Impl::Impl(SpVoice* voice, SpVoiceOptions givenOptions)
    : q(voice), options(std::move(givenOptions)), engine(EspeakEngine::Instance(options.engineDataPath)),
      playback(*this, engine.sampleRate(), options.eventLeadMilliseconds) {
    // If the engine failed to start, worker stays null; IsInitialized and each operation test
    // that.
    if (engine.ok()) {
        worker = std::make_unique<SynthesisWorker>(engine);
        voiceIdentifier = engine.defaultVoiceIdentifier();
    }
}

SpVoice::Impl::~Impl() {
    // The worker is destroyed first, explicitly, because playback is declared later and would
    // otherwise be destroyed before it.
    worker.reset();
}

// Uses the chosen output while the system still lists it, otherwise the system default, otherwise
// the first device. For example, if the chosen device is unplugged, the default is used.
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
    // The refusal hook runs before any file is read or anything is purged.
    if (options.refuseSpeak)
        if (std::optional<SpeechFailure> refused = options.refuseSpeak())
            return *refused;
    if (flags & SVSFIsFilename) {
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly))
            return SpeechFailure{SpeechErrorKind::FileUnreadable,
                                 QStringLiteral("The file \"%1\" cannot be read.").arg(text)};
        // With SVSFIsFilename the text is a path, and the file's content, read as UTF-8, is what
        // gets spoken.
        text = QString::fromUtf8(file.readAll());
    }
    // The purge happens before the empty check, so an empty text with the purge flag only purges
    // and returns 0.
    if (flags & SVSFPurgeBeforeSpeak)
        purge();
    if (text.isEmpty())
        return 0;

    PlaybackStream stream;
    stream.number = ++lastStreamNumber;
    // The stream's bytes and positions use the chosen format. If the device rejects that format,
    // the sound is played in the nearest 8- or 16-bit form of the device's preferred format
    // instead. For example, 8 kHz 8-bit mono on a device refusing it plays at the device's format.
    stream.streamFormat = PcmFormatForType(formatType).value_or(EnginePcmFormat());
    stream.playbackFormat = stream.streamFormat;
    // With no device the stream stays inaudible, and the job is told not to deliver audio.
    if (const std::optional<QAudioDevice> device = currentDevice()) {
        stream.audible = true;
        stream.device = *device;
        if (!device->isFormatSupported(ToQAudioFormat(stream.streamFormat)))
            stream.playbackFormat = FromQAudioFormat(device->preferredFormat());
    }

    SynthesisJob job;
    // The generation tag lets DeliverChunks drop chunks of jobs submitted before a later purge.
    job.generation = worker->generation();
    job.streamNumber = stream.number;
    job.text = text;
    job.request.utf8Text = text.toUtf8();
    // SVSFIsXML forces markup. Otherwise, unless SVSFIsNotXML is set, markup is assumed when the
    // text starts with '<' after trimming; for example, "  <speak>hi</speak>" is read as markup.
    job.request.markup =
        (flags & SVSFIsXML) || (!(flags & SVSFIsNotXML) && text.trimmed().startsWith(QLatin1Char('<')));
    job.request.speakPunctuation = (flags & SVSFNLPSpeakPunc) != 0;
    job.request.voiceIdentifier = voiceIdentifier;
    // Rate, volume and voice are read now, so changes made later apply only from the next Speak.
    job.request.speed = EngineSpeedForRate(rate);
    job.request.amplitude = AmplitudeForVolume(volume);
    job.streamFormat = stream.streamFormat;
    job.playbackFormat = stream.playbackFormat;
    job.deliverAudio = stream.audible;
    worker->submit(std::move(job));

    status.LastStreamNumberQueued = lastStreamNumber;
    status.RunningState = SRSEIsSpeaking;
    playback.Enqueue(std::move(stream));
    // Without the asynchronous flag, the call waits with no time limit, letting event handlers run
    // meanwhile.
    if (!(flags & SVSFlagsAsync))
        waitUntilDone(-1);
    return lastStreamNumber;
}

void SpVoice::Impl::purge() {
    worker->purge();
    (void)worker->takeChunks();
    playback.Purge();
    status.RunningState = SRSEDone;
    status.VisemeId = 0;
    status.PhonemeId.clear();
}

SpeechResult SpVoice::Impl::pause() {
    if (!worker)
        return EngineUnavailable(engine.error());
    playback.Pause();
    return {};
}

SpeechResult SpVoice::Impl::resume() {
    if (!worker)
        return EngineUnavailable(engine.error());
    playback.Resume();
    return {};
}

// Polls the scheduler every 5 ms through a nested event loop, so signals and other queued work run
// during the wait. A negative limit never times out; a limit of 0 returns false at once while
// anything is busy.
bool SpVoice::Impl::waitUntilDone(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QPointer<SpVoice> guard(q);
    while (playback.Busy()) {
        if (milliseconds >= 0 && elapsed.elapsed() >= milliseconds)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        // A handler may have destroyed the voice; this object is then gone, so the loop returns
        // without touching playback again.
        if (!guard)
            return true;
    }
    return true;
}

void SpVoice::Impl::DeliverChunks() {
    if (!worker)
        return;
    for (SynthesisChunk& chunk : worker->takeChunks()) {
        // A chunk from an older generation belongs to a purged job and is skipped.
        if (chunk.generation != worker->generation())
            continue;
        playback.AddChunk(chunk.streamNumber, std::move(chunk.audio), std::move(chunk.events), chunk.last,
                          chunk.producedSamples);
    }
}

bool SpVoice::Impl::StreamStarted(int streamNumber) {
    // The status is updated even when the event is not of interest.
    status.CurrentStreamNumber = streamNumber;
    status.RunningState = SRSEIsSpeaking;
    if (!(interests & SVEStartInputStream))
        return true;
    const QPointer<SpVoice> guard(q);
    // A stream always starts at position 0.
    emit q->StartStream(streamNumber, 0);
    return !guard.isNull();
}

bool SpVoice::Impl::StreamCutShort(int streamNumber, qint64 streamPosition, int duration, int currentViseme) {
    if (!(interests & SVEViseme))
        return true;
    const QPointer<SpVoice> guard(q);
    // Reports the end of the stream's last viseme, with 0 (silence) as the one beginning and no
    // feature flags.
    emit q->Viseme(streamNumber, streamPosition, duration, 0, SVF_None, currentViseme);
    return !guard.isNull();
}

bool SpVoice::Impl::StreamEnded(int streamNumber, qint64 streamPosition, bool moreQueued) {
    // The voice counts as done only when no further stream is queued.
    if (!moreQueued)
        status.RunningState = SRSEDone;
    if (!(interests & SVEEndInputStream))
        return true;
    const QPointer<SpVoice> guard(q);
    emit q->EndStream(streamNumber, streamPosition);
    return !guard.isNull();
}

// Status fields are updated whatever the interest mask says; VoiceChange and AudioLevel change no
// status.
bool SpVoice::Impl::EventDue(const ScheduledEvent& event, int number, qint64 position) {
    const QPointer<SpVoice> guard(q);
    switch (event.kind) {
    case SpeechEventKind::Viseme:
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
    // Registering the token type lets VoiceChange carry it through queued signal connections.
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
    // A null token is returned when the stored identifier is empty or unknown to the engine.
    return voice ? VoiceToken(*voice) : SpObjectToken{};
}

SpeechResult SpVoice::SetVoice(const SpObjectToken& voice) {
    if (!IsInitialized())
        return EngineUnavailable(impl_->engine.error());
    const EngineVoice* known = impl_->engine.findVoice(voice.Id);
    // An empty Id is refused even if the engine's finder matched something for it.
    if (!known || voice.Id.isEmpty())
        return SpeechFailure{SpeechErrorKind::InvalidArgument,
                             QStringLiteral("There is no voice \"%1\".").arg(voice.Id)};
    // The engine's identifier is stored, not the given Id, since the finder may have matched the
    // voice another way.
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
    // Outputs are matched by exact id bytes, and an empty id is refused.
    const bool known =
        !id.isEmpty() && std::any_of(devices.begin(), devices.end(),
                                     [&](const QAudioDevice& device) { return device.id() == id; });
    if (!known)
        return SpeechFailure{SpeechErrorKind::InvalidArgument,
                             QStringLiteral("There is no audio output \"%1\".").arg(output.Id)};
    impl_->chosenOutput = id;
    // While format changes are allowed, choosing an output returns the stream format to 22 kHz
    // 16-bit mono.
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
    // The type is validated even when it is then replaced. While changes are allowed, the stored
    // type reverts to 22 kHz 16-bit mono; for example, type 39 with the flag set stores
    // SAFT22kHz16BitMono.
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
    // Stored as given; each callback reads it anew, so a change applies from the next event.
    impl_->interests = interests;
}

int SpVoice::EventLeadMilliseconds() const {
    return impl_->playback.EventLeadMilliseconds();
}

void SpVoice::SetEventLeadMilliseconds(int milliseconds) {
    impl_->playback.SetEventLeadMilliseconds(milliseconds);
}

SpVoiceStatus SpVoice::Status() const {
    return impl_->status;
}

bool SpVoice::IsPaused() const {
    return impl_->playback.IsPaused();
}

} // namespace morvane
