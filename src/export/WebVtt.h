#pragma once
// Subtitles for an exported talk: one WebVTT cue a sentence, from the voice's word and sentence events. A cue
// starts when its sentence is heard and lasts until the next one starts (the last until the sound ends);
// its text is the sentence as written, without the script's markup.

#include "speech/voice/OfflineSynthesis.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace morvane {

struct SubtitleCue {
    std::int64_t startMilliseconds = 0;
    std::int64_t endMilliseconds = 0;
    QString text;
};

std::vector<SubtitleCue> SentenceCues(const QString& spokenText, const OfflineSpeech& speech);
QString WebVttDocument(const std::vector<SubtitleCue>& cues);
// The script's words without SSML tags, entities decoded and white space folded.
QString PlainSentence(const QString& markedUp);

} // namespace morvane
