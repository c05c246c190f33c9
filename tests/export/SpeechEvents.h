#pragma once
// Speech made by hand for the export's tests: silence of a given length with the voice's events at chosen
// samples.
#include "speech/voice/OfflineSynthesis.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace morvane::test {

inline OfflineSpeechEvent Viseme(std::int64_t sample, int id) {
    return {OfflineSpeechEvent::Kind::Viseme, sample, id, 0, 0};
}
inline OfflineSpeechEvent Word(std::int64_t sample, int position, int length) {
    return {OfflineSpeechEvent::Kind::Word, sample, 0, position, length};
}
inline OfflineSpeechEvent Sentence(std::int64_t sample, int position, int length) {
    return {OfflineSpeechEvent::Kind::Sentence, sample, 0, position, length};
}

inline OfflineSpeech SilentSpeech(int sampleRate, std::int64_t samples,
                                  std::vector<OfflineSpeechEvent> events) {
    OfflineSpeech speech;
    speech.sampleRate = sampleRate;
    speech.samples.resize(static_cast<std::size_t>(samples));
    speech.events = std::move(events);
    return speech;
}

} // namespace morvane::test
