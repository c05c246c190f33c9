#include "speech/voice/internal/EspeakEngine.h"

#include "speech/voice/VisemeMap.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvane {
namespace {

struct CallbackContext {
    EngineListener* listener = nullptr;
    bool aborted = false;
    std::vector<EngineEvent> events;
    std::string voiceIdentifier;
};

// The engine calls back on the thread that called it, so the listener of the synthesis in progress is
// found through a thread-local pointer instead of the events' user data (blocks without events have none).
thread_local CallbackContext* CurrentContext = nullptr;

std::string CurrentVoiceIdentifier() {
    const espeak_VOICE* voice = espeak_GetCurrentVoice();
    if (voice && voice->identifier)
        return voice->identifier;
    if (voice && voice->name)
        return voice->name;
    return {};
}

int SynthCallback(short* wav, int sampleCount, espeak_EVENT* events) {
    CallbackContext* context = CurrentContext;
    if (!context)
        return 1;
    context->events.clear();
    for (const espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        EngineEvent converted;
        converted.sample = event->sample;
        converted.textPosition = event->text_position;
        converted.length = event->length;
        switch (event->type) {
        case espeakEVENT_WORD:
            converted.kind = EngineEvent::Kind::Word;
            break;
        case espeakEVENT_SENTENCE:
            converted.kind = EngineEvent::Kind::Sentence;
            break;
        case espeakEVENT_MARK:
            converted.kind = EngineEvent::Kind::Mark;
            converted.name = event->id.name ? event->id.name : "";
            break;
        case espeakEVENT_PHONEME:
            converted.kind = EngineEvent::Kind::Phoneme;
            converted.name = std::string(PhonemeNameFromField(event->id.string, sizeof event->id.string));
            break;
        case espeakEVENT_SAMPLERATE: // queued by the engine with every voice it loads
            converted.kind = EngineEvent::Kind::VoiceSwitch;
            break;
        default:
            continue;
        }
        context->events.push_back(std::move(converted));
    }
    context->voiceIdentifier = CurrentVoiceIdentifier();
    const bool proceed = context->listener->onSynthesized(wav, wav ? sampleCount : 0, context->events,
                                                          context->voiceIdentifier);
    if (!proceed) {
        context->aborted = true;
        return 1;
    }
    return 0;
}

QString StatusMessage(espeak_ng_STATUS status) {
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer).trimmed();
}

} // namespace

SpObjectToken VoiceToken(const EngineVoice& voice) {
    SpObjectToken token;
    token.Id = voice.identifier;
    token.Description =
        voice.language.isEmpty() ? voice.name : voice.name + QStringLiteral(" - ") + voice.language;
    token.Language = voice.language;
    token.Category = SpeechTokenCategory::Voice;
    return token;
}

int AcceptedRate(int rate) {
    return std::clamp(rate, MinimumRate, MaximumRate);
}

int AcceptedVolume(int volume) {
    return std::clamp(volume, 0, 100);
}

EngineSpeed EngineSpeedForRate(int acceptedRate) {
    // Each step of 10 triples or thirds the speed, around the engine's normal 175 words a minute.
    const double target = 175.0 * std::pow(3.0, acceptedRate / 10.0);
    if (target >= espeakRATE_MINIMUM) {
        int wordsPerMinute = static_cast<int>(std::lround(target));
        // From 450 on the engine switches to time-stretching, which starts out slower than 449: keep the
        // steps in order by staying just below the switch until the stretch overtakes it.
        if (wordsPerMinute >= 450 && wordsPerMinute < 520)
            wordsPerMinute = 449;
        return {wordsPerMinute, 0};
    }
    // The engine speaks no slower than 80 words a minute; longer pauses between words slow it further.
    // Measured: each unit of word gap lengthens speech at 80 words a minute by about 1/16.5.
    return {espeakRATE_MINIMUM, static_cast<int>(std::lround((espeakRATE_MINIMUM / target - 1.0) * 16.5))};
}

int AmplitudeForVolume(int acceptedVolume) {
    return acceptedVolume;
}

EspeakEngine& EspeakEngine::Instance(const QString& dataPath) {
    static EspeakEngine engine(dataPath);
    return engine;
}

EspeakEngine::EspeakEngine(const QString& dataPath) {
    std::lock_guard lock(mutex_);
    const QByteArray path = QFile::encodeName(dataPath);
    const int rate = espeak_Initialize(
        AUDIO_OUTPUT_SYNCHRONOUS, 0, path.isEmpty() ? nullptr : path.constData(),
        espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_PHONEME_IPA | espeakINITIALIZE_DONT_EXIT);
    const QString where = path.isEmpty() ? QStringLiteral("the system's data folder")
                                         : QStringLiteral("the data folder \"%1\"").arg(dataPath);
    if (rate <= 0) {
        error_ = QStringLiteral("The speech engine eSpeak NG could not start from %1.").arg(where);
        return;
    }
    sampleRate_ = rate;
    espeak_SetSynthCallback(&SynthCallback);

    if (const espeak_VOICE** list = espeak_ListVoices(nullptr)) {
        for (int i = 0; list[i]; ++i) {
            EngineVoice voice;
            voice.identifier = QString::fromUtf8(list[i]->identifier ? list[i]->identifier : "");
            voice.name = QString::fromUtf8(list[i]->name ? list[i]->name : "").trimmed();
            // The language list is a priority byte, then the language name, for each language.
            if (list[i]->languages && list[i]->languages[0] != '\0')
                voice.language = QString::fromUtf8(list[i]->languages + 1);
            if (!voice.identifier.isEmpty())
                voices_.push_back(voice);
        }
    }
    if (voices_.empty()) {
        error_ = QStringLiteral("The speech engine eSpeak NG found no voices in %1.").arg(where);
        return;
    }
    espeak_ng_STATUS status = espeak_ng_SetVoiceByName("en");
    if (status != ENS_OK)
        status = espeak_ng_SetVoiceByName(voices_.front().identifier.toUtf8().constData());
    if (status != ENS_OK) {
        error_ = QStringLiteral("The speech engine eSpeak NG could not load a voice: %1.")
                     .arg(StatusMessage(status));
        return;
    }
    const QString current = QString::fromStdString(CurrentVoiceIdentifier());
    const EngineVoice* known = findVoice(current);
    defaultVoice_ = known ? known->identifier : voices_.front().identifier;
    // The engine's default voice leads the list, so the first voice, what a first start uses, is the one
    // the system speaks by default rather than the alphabetically first language.
    std::stable_partition(voices_.begin(), voices_.end(),
                          [this](const EngineVoice& voice) { return voice.identifier == defaultVoice_; });
    ok_ = true;
}

const EngineVoice* EspeakEngine::findVoice(const QString& identifier) const {
    const QString base = identifier.section(QLatin1Char('+'), 0, 0);
    for (const EngineVoice& voice : voices_)
        if (voice.identifier == base)
            return &voice;
    return nullptr;
}

SynthesisOutcome EspeakEngine::synthesize(const SynthesisRequest& request, EngineListener& listener) {
    if (!ok_)
        return SynthesisOutcome::Failed;
    std::lock_guard lock(mutex_);
    if (espeak_ng_SetVoiceByName(request.voiceIdentifier.toUtf8().constData()) != ENS_OK &&
        espeak_ng_SetVoiceByName(defaultVoice_.toUtf8().constData()) != ENS_OK)
        return SynthesisOutcome::Failed;
    espeak_SetParameter(espeakRATE, request.speed.wordsPerMinute, 0);
    espeak_SetParameter(espeakWORDGAP, request.speed.wordGap, 0);
    espeak_SetParameter(espeakVOLUME, request.amplitude, 0);
    espeak_SetParameter(espeakPUNCTUATION, request.speakPunctuation ? espeakPUNCT_ALL : espeakPUNCT_NONE, 0);

    CallbackContext context;
    context.listener = &listener;
    listener.onStarted(CurrentVoiceIdentifier());
    CurrentContext = &context;
    const unsigned int flags = espeakCHARS_UTF8 | (request.markup ? espeakSSML : 0u);
    const espeak_ERROR result =
        espeak_Synth(request.utf8Text.constData(), static_cast<std::size_t>(request.utf8Text.size()) + 1, 0,
                     POS_CHARACTER, 0, flags, nullptr, nullptr);
    CurrentContext = nullptr;
    if (context.aborted) {
        espeak_Cancel();
        return SynthesisOutcome::Aborted;
    }
    return result == EE_OK ? SynthesisOutcome::Completed : SynthesisOutcome::Failed;
}

} // namespace morvane
