#pragma once
// Turns what the engine reports while it synthesizes one text into the voice's events, each placed at the
// sample of the produced sound where it is heard.
//
// Positions come from the samples the engine actually produced, not from its own idea of time: each event is
// kept inside the block of samples it was reported with and never before an earlier event, so a pause the
// markup asks for moves the later events exactly as far as the silence it produced. Visemes are announced at
// viseme boundaries: when a viseme's sound begins, its event carries it as the next id and the one that just
// ended (with that one's duration) as the current id; a phoneme of several visemes shares its time equally
// among them; a repeated viseme continues the one before. The engine selects a new voice while it reads
// ahead, one clause before the sound of that voice, but it marks the point in the sound where each voice it
// loaded takes over; voice changes are matched to those marks in order.

#include "speech/voice/SpeechTypes.h"
#include "speech/voice/internal/EspeakEngine.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace morvane {

enum class SpeechEventKind { Viseme, Phoneme, Word, Sentence, Bookmark, VoiceChange, AudioLevel };

struct ScheduledEvent {
    SpeechEventKind kind = SpeechEventKind::Viseme;
    std::int64_t sample = 0; // in the engine's samples from the start of the stream
    int duration = 0;        // milliseconds of the viseme or phoneme that just ended
    int nextId = 0;          // visemes: the one beginning
    int currentId = 0;       // visemes: the one that ended
    int feature = SVF_None;
    int textPosition = 0; // words and sentences: UTF-16 position in the spoken text, from 0
    int textLength = 0;
    int number = 0;      // bookmark id, or audio level 0 to 100
    QString name;        // phoneme beginning (IPA, empty for a pause), or the bookmark's name
    QString currentName; // phoneme that ended
    SpObjectToken token; // voice change
};

class SynthesisTimeline {
public:
    // The text is the one handed to the engine (for character positions); tokenForVoice turns the engine's
    // voice identifier into the token the VoiceChange event carries.
    SynthesisTimeline(const QString& text, int sampleRate,
                      std::function<SpObjectToken(const std::string& identifier)> tokenForVoice);

    void start(const std::string& initialVoiceIdentifier);
    // One block from the engine: the events reported with it, then its samples.
    void addBlock(const std::int16_t* samples, int count, const std::vector<EngineEvent>& events,
                  const std::string& currentVoiceIdentifier);
    // The sound is complete: closes the last viseme and phoneme.
    void finish();

    std::vector<ScheduledEvent> takeEvents();
    std::int64_t producedSamples() const { return produced_; }

private:
    void handle(const EngineEvent& event, std::int64_t position);
    void phonemeAt(std::int64_t position, const std::string& engineName);
    void visemeBoundary(std::int64_t position, int id);
    void closeSplitPhoneme(std::int64_t end);
    int milliseconds(std::int64_t samples) const;
    int utf16Position(int engineCharacterPosition) const;
    int utf16Length(int engineCharacterPosition, int characterLength) const;
    int sentenceLength(int utf16Start) const;

    QString text_;
    int sampleRate_;
    std::function<SpObjectToken(const std::string&)> tokenForVoice_;
    std::vector<int> utf16Offsets_; // code point index -> UTF-16 index, one past the end included

    std::vector<ScheduledEvent> events_;
    std::int64_t produced_ = 0;
    std::int64_t lastPosition_ = 0;

    int currentViseme_ = 0;
    std::int64_t visemeStart_ = 0;
    QString currentPhoneme_;
    std::int64_t phonemeStart_ = 0;
    // A phoneme of several visemes waits for its end to place the later ones.
    std::vector<int> splitIds_;
    std::int64_t splitStart_ = 0;

    std::deque<std::string> voiceLoads_;
    std::string lastObservedVoice_;
    std::string announcedVoice_;

    std::int64_t levelBlockStart_ = 0;
    int levelPeak_ = 0;
    std::int64_t levelBlockFill_ = 0;
};

} // namespace morvane
