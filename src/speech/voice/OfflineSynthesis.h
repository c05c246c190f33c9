#pragma once
// Synthesis into memory: the whole text is spoken by the engine at once, nothing is played, and every event
// keeps its place in the produced sound. A video export uses it: the picture follows the sound's own clock.
//
// The events are those a voice raises for the same text (visemes at viseme boundaries, words, sentences),
// timed from the samples the engine produced, without the lead a live voice adds for drawing.

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane {

struct OfflineSpeechEvent {
    enum class Kind { Viseme, Word, Sentence };
    Kind kind = Kind::Viseme;
    std::int64_t sample = 0; // from the start of the sound
    int visemeId = 0;        // visemes: the one beginning
    int textPosition = 0;    // words and sentences: UTF-16 position in the text, from 0
    int textLength = 0;
};

struct OfflineSpeech {
    int sampleRate = 22050; // mono, 16-bit
    std::vector<std::int16_t> samples;
    std::vector<OfflineSpeechEvent> events; // in the order of the sound
};

struct OfflineSpeechRequest {
    QString text;
    bool markup = true;                        // SSML, as the talk reads the script
    QString voiceIdentifier;                   // empty: the engine's default voice
    int rate = 0;                              // -20 to 10, as a voice's Rate
    int volume = 100;                          // 0 to 100
    const std::atomic<bool>* cancel = nullptr; // checked at each block of sound
};

struct OfflineSpeechResult {
    std::optional<OfflineSpeech> speech; // empty on failure or cancellation
    bool cancelled = false;
    QString error;
};

OfflineSpeechResult SynthesizeToMemory(const OfflineSpeechRequest& request);

// The engine's voices as (identifier, readable name); the identifier is what a request takes. A name also
// matches case-insensitively by its readable name or its language.
struct OfflineVoice {
    QString identifier;
    QString name;
    QString language;
};
std::vector<OfflineVoice> OfflineVoices();
std::optional<QString> FindOfflineVoice(const QString& nameOrIdentifier);

} // namespace morvane
