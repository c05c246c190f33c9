#pragma once
// The one eSpeak NG engine of the process. The engine keeps its state in globals, so every call into it
// goes through this object, one synthesis at a time. Synthesis is synchronous on the calling thread and hands
// each block of samples with the events that fall in it to a listener, in the engine's own sample
// positions (samples of its 22 050 Hz output from the start of the text).

#include "speech/voice/SpeechTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace morvane {

struct EngineVoice {
    QString identifier; // the voice file ("gmw/en"), which selects it
    QString name;       // "English (Great Britain)"
    QString language;   // its first language ("en-gb")
};

// What a voice token shows: the voice's name with its language.
SpObjectToken VoiceToken(const EngineVoice& voice);

// Rates run -20 (a ninth of the normal speed) to 10 (three times it), the range the speech panel offers;
// volumes 0 to 100.
inline constexpr int MinimumRate = -20;
inline constexpr int MaximumRate = 10;
int AcceptedRate(int rate);
int AcceptedVolume(int volume);

struct EngineSpeed {
    int wordsPerMinute = 175;
    int wordGap = 0; // extra pause between words, in the engine's units
    friend bool operator==(const EngineSpeed&, const EngineSpeed&) = default;
};
EngineSpeed EngineSpeedForRate(int acceptedRate);
int AmplitudeForVolume(int acceptedVolume);

struct EngineEvent {
    enum class Kind { Word, Sentence, Mark, Phoneme, VoiceSwitch };
    Kind kind = Kind::Word;
    std::int64_t sample = 0;
    int textPosition = 0; // characters (code points) from the start of the text, from 1
    int length = 0;       // word length in characters
    std::string name;     // mark name, or the phoneme's IPA name
};

class EngineListener {
public:
    virtual ~EngineListener() = default;
    // Before the first block: the voice selected for the text.
    virtual void onStarted(const std::string& voiceIdentifier) = 0;
    // One block of produced samples (possibly none) and the events in it. The identifier is the voice the
    // engine has selected at this moment (it switches voices ahead of the sound, see SynthesisTimeline).
    // Returning false aborts the synthesis.
    virtual bool onSynthesized(const std::int16_t* samples, int count, const std::vector<EngineEvent>& events,
                               const std::string& currentVoiceIdentifier) = 0;
};

struct SynthesisRequest {
    QByteArray utf8Text;
    bool markup = false;
    bool speakPunctuation = false;
    QString voiceIdentifier;
    EngineSpeed speed;
    int amplitude = 100;
};

enum class SynthesisOutcome { Completed, Aborted, Failed };

class EspeakEngine {
public:
    // Created by the first call, with the data folder given then (empty: the system's).
    static EspeakEngine& Instance(const QString& dataPath = {});

    bool ok() const { return ok_; }
    const QString& error() const { return error_; }
    int sampleRate() const { return sampleRate_; }
    const std::vector<EngineVoice>& voices() const { return voices_; }
    const QString& defaultVoiceIdentifier() const { return defaultVoice_; }
    // By identifier; a variant suffix ("+f2") is ignored. Null when there is no such voice.
    const EngineVoice* findVoice(const QString& identifier) const;

    SynthesisOutcome synthesize(const SynthesisRequest& request, EngineListener& listener);

private:
    explicit EspeakEngine(const QString& dataPath);

    bool ok_ = false;
    QString error_;
    int sampleRate_ = 22050;
    std::vector<EngineVoice> voices_;
    QString defaultVoice_;
    std::mutex mutex_;
};

} // namespace morvane
