/*
 * Speaks a whole request into memory through the shared engine and collects the samples together
 * with viseme, word and sentence events placed by sample. SynthesizeToMemory builds the engine job
 * from the request, clamping rate and volume, and hands the engine a MemoryListener. For each
 * block, the listener feeds the SynthesisTimeline, appends the samples and converts whatever
 * events the timeline releases. Only a Completed outcome calls finish, which flushes the
 * timeline's remaining events and moves the speech out. Voice lookup tries the engine's voice list
 * first and then the engine's own finder.
 */
#include "speech/voice/OfflineSynthesis.h"

#include "speech/voice/internal/EspeakEngine.h"
#include "speech/voice/internal/SynthesisTimeline.h"

namespace morvane {
namespace {

class MemoryListener : public EngineListener {
public:
    MemoryListener(const OfflineSpeechRequest& request, EspeakEngine& engine)
        : request_(request), timeline_(request.text, engine.sampleRate(), [](const std::string& identifier) {
              SpObjectToken token;
              token.Id = QString::fromStdString(identifier);
              token.Category = SpeechTokenCategory::Voice;
              return token;
          }) {
        speech_.sampleRate = engine.sampleRate();
    }

    void onStarted(const std::string& voiceIdentifier) override { timeline_.start(voiceIdentifier); }

    bool onSynthesized(const std::int16_t* samples, int count, const std::vector<EngineEvent>& events,
                       const std::string& currentVoiceIdentifier) override {
        // The cancel flag is read once per block; returning false refuses the block before any of
        // it is kept.
        if (request_.cancel && request_.cancel->load())
            return false;
        timeline_.addBlock(samples, count, events, currentVoiceIdentifier);
        // A block without samples still goes to the timeline, since it may carry events, but adds
        // nothing to the sound.
        if (samples && count > 0)
            speech_.samples.insert(speech_.samples.end(), samples, samples + count);
        // Events are converted as soon as the timeline releases them, so speech_.events stays in
        // the order of the sound.
        keep(timeline_.takeEvents());
        return true;
    }

    // Called at most once, after a completed synthesis; moving speech_ out leaves the listener
    // with nothing to give.
    OfflineSpeech finish() {
        timeline_.finish();
        keep(timeline_.takeEvents());
        return std::move(speech_);
    }

private:
    // Only visemes, words and sentences are kept; every other kind reaches the default and is
    // skipped before any text field is copied. A viseme stores nextId, the viseme that begins at
    // that sample.
    void keep(const std::vector<ScheduledEvent>& events) {
        for (const ScheduledEvent& event : events) {
            OfflineSpeechEvent kept;
            kept.sample = event.sample;
            switch (event.kind) {
            case SpeechEventKind::Viseme:
                kept.kind = OfflineSpeechEvent::Kind::Viseme;
                kept.visemeId = event.nextId;
                break;
            case SpeechEventKind::Word:
                kept.kind = OfflineSpeechEvent::Kind::Word;
                break;
            case SpeechEventKind::Sentence:
                kept.kind = OfflineSpeechEvent::Kind::Sentence;
                break;
            default:
                continue;
            }
            kept.textPosition = event.textPosition;
            kept.textLength = event.textLength;
            speech_.events.push_back(kept);
        }
    }

    // A reference to the caller's request, so the listener must not outlive SynthesizeToMemory's
    // argument.
    const OfflineSpeechRequest& request_;
    SynthesisTimeline timeline_;
    OfflineSpeech speech_;
};

} // namespace

OfflineSpeechResult SynthesizeToMemory(const OfflineSpeechRequest& request) {
    OfflineSpeechResult result;
    EspeakEngine& engine = EspeakEngine::Instance();
    // If the engine could not start, the result carries only its error, with no speech.
    if (!engine.ok()) {
        result.error = engine.error();
        return result;
    }
    SynthesisRequest job;
    job.utf8Text = request.text.toUtf8();
    job.markup = request.markup;
    job.voiceIdentifier =
        request.voiceIdentifier.isEmpty() ? engine.defaultVoiceIdentifier() : request.voiceIdentifier;
    // Rate and volume are clamped here, because the request's values arrive unchecked.
    job.speed = EngineSpeedForRate(AcceptedRate(request.rate));
    job.amplitude = AmplitudeForVolume(AcceptedVolume(request.volume));
    MemoryListener listener(request, engine);
    switch (engine.synthesize(job, listener)) {
    case SynthesisOutcome::Completed:
        result.speech = listener.finish();
        break;
    // On cancellation, nothing is moved into the result, so the sound and events gathered so far
    // are dropped.
    case SynthesisOutcome::Aborted:
        result.cancelled = true;
        result.error = QStringLiteral("The export was cancelled.");
        break;
    case SynthesisOutcome::Failed:
        result.error = QStringLiteral("The speech engine could not synthesize the script.");
        break;
    }
    return result;
}

std::vector<OfflineVoice> OfflineVoices() {
    std::vector<OfflineVoice> voices;
    EspeakEngine& engine = EspeakEngine::Instance();
    for (const EngineVoice& voice : engine.voices())
        voices.push_back({voice.identifier, voice.name, voice.language});
    return voices;
}

// A case-sensitive identifier match or a case-insensitive name or language match wins, taking the
// first voice in list order. Only when none matches is the engine's own finder asked.
std::optional<QString> FindOfflineVoice(const QString& nameOrIdentifier) {
    for (const OfflineVoice& voice : OfflineVoices())
        if (voice.identifier == nameOrIdentifier ||
            voice.name.compare(nameOrIdentifier, Qt::CaseInsensitive) == 0 ||
            voice.language.compare(nameOrIdentifier, Qt::CaseInsensitive) == 0)
            return voice.identifier;
    if (const EngineVoice* voice = EspeakEngine::Instance().findVoice(nameOrIdentifier))
        return voice->identifier;
    return std::nullopt;
}

} // namespace morvane
