/*
 * Turns the engine's blocks of samples and events into the scheduled speech events of one text:
 * words, sentences, bookmarks, voice changes, phonemes, visemes and audio levels, each at an
 * engine sample position. The calls run start first, then addBlock for each block, with takeEvents
 * between blocks, and finish at the end. Engine character positions become UTF-16 offsets through
 * a table built in the constructor. When a phoneme has several visemes, its span is divided evenly
 * among them once the phoneme's end is known.
 */
#include "speech/voice/internal/SynthesisTimeline.h"

#include "speech/voice/VisemeMap.h"

#include <algorithm>
#include <cstdlib>

namespace morvane {
namespace {

// Audio level events come once per this many milliseconds of sound.
constexpr int AudioLevelPeriodMs = 50;

// Besides . ! and ?, the ideographic full stop ends a sentence.
bool EndsSentence(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QChar(0x3002);
}

} // namespace

SynthesisTimeline::SynthesisTimeline(const QString& text, int sampleRate,
                                     std::function<SpObjectToken(const std::string&)> tokenForVoice)
    : text_(text), sampleRate_(sampleRate), tokenForVoice_(std::move(tokenForVoice)) {
    // One entry per code point, holding the UTF-16 index where it starts, plus a final entry for
    // the text's length. The final entry lets a position just past the last character map to
    // text.size(). For "a😀b" the table is 0, 1, 3, 4.
    utf16Offsets_.reserve(static_cast<std::size_t>(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        utf16Offsets_.push_back(static_cast<int>(i));
        // A surrogate pair is one code point, as the engine counts characters; a lone surrogate
        // counts on its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    utf16Offsets_.push_back(static_cast<int>(text.size()));
}

void SynthesisTimeline::start(const std::string& initialVoiceIdentifier) {
    // The voices the engine loads, oldest first; each VoiceSwitch event takes the front one.
    voiceLoads_.assign(1, initialVoiceIdentifier);
    lastObservedVoice_ = initialVoiceIdentifier;
    announcedVoice_ = initialVoiceIdentifier;
}

void SynthesisTimeline::addBlock(const std::int16_t* samples, int count,
                                 const std::vector<EngineEvent>& events,
                                 const std::string& currentVoiceIdentifier) {
    // The engine selects a voice ahead of its sound, so a change is only queued here and announced
    // when its VoiceSwitch event comes.
    if (currentVoiceIdentifier != lastObservedVoice_) {
        voiceLoads_.push_back(currentVoiceIdentifier);
        lastObservedVoice_ = currentVoiceIdentifier;
    }
    const std::int64_t blockEnd = produced_ + std::max(count, 0);
    for (const EngineEvent& event : events) {
        // Keeps positions in order and within the sound produced: after an event placed at 5200,
        // one reported at 5000 lands at 5200, and one past blockEnd lands at blockEnd.
        const std::int64_t position = std::clamp(event.sample, lastPosition_, blockEnd);
        lastPosition_ = position;
        handle(event, position);
    }

    // At 22050 Hz a period is 22050 * 50 / 1000 = 1102 samples. The fill carries across blocks, so
    // one period can span several.
    const std::int64_t periodSamples = static_cast<std::int64_t>(sampleRate_) * AudioLevelPeriodMs / 1000;
    for (int i = 0; samples && i < count; ++i) {
        levelPeak_ = std::max(levelPeak_, std::abs(static_cast<int>(samples[i])));
        if (++levelBlockFill_ == periodSamples) {
            ScheduledEvent level;
            level.kind = SpeechEventKind::AudioLevel;
            // Placed at the period's start, but never before the last placed event, so the events
            // stay in order.
            level.sample = std::max(levelBlockStart_, lastPosition_);
            // A peak of 16384 gives 16384 * 100 / 32767 = 50; the min caps a peak of -32768 at
            // 100.
            level.number = std::min(100, levelPeak_ * 100 / 32767);
            events_.push_back(level);
            lastPosition_ = level.sample;
            levelBlockStart_ += periodSamples;
            levelBlockFill_ = 0;
            levelPeak_ = 0;
        }
    }
    produced_ = blockEnd;
}

void SynthesisTimeline::finish() {
    // Ends the last phoneme and its visemes at the end of the sound, and brings the mouth back to
    // viseme 0.
    closeSplitPhoneme(produced_);
    if (!currentPhoneme_.isEmpty())
        phonemeAt(produced_, std::string());
    visemeBoundary(produced_, 0);
}

std::vector<ScheduledEvent> SynthesisTimeline::takeEvents() {
    // The later visemes of a phoneme are placed when the phoneme ends, after events of later positions:
    // order them, and hold back what lies beyond a phoneme still open so every batch continues the last.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.sample < b.sample; });
    // While split visemes are pending they will land after splitStart_, so events later than that
    // are kept for the next batch.
    auto held = events_.end();
    if (!splitIds_.empty())
        held =
            std::upper_bound(events_.begin(), events_.end(), splitStart_,
                             [](std::int64_t sample, const ScheduledEvent& e) { return sample < e.sample; });
    std::vector<ScheduledEvent> taken(std::make_move_iterator(events_.begin()),
                                      std::make_move_iterator(held));
    events_.erase(events_.begin(), held);
    return taken;
}

void SynthesisTimeline::handle(const EngineEvent& event, std::int64_t position) {
    switch (event.kind) {
    case EngineEvent::Kind::Phoneme:
        phonemeAt(position, event.name);
        break;
    case EngineEvent::Kind::Word: {
        ScheduledEvent word;
        word.kind = SpeechEventKind::Word;
        word.sample = position;
        word.textPosition = utf16Position(event.textPosition);
        word.textLength = utf16Length(event.textPosition, event.length);
        events_.push_back(word);
        break;
    }
    case EngineEvent::Kind::Sentence: {
        ScheduledEvent sentence;
        sentence.kind = SpeechEventKind::Sentence;
        sentence.sample = position;
        sentence.textPosition = utf16Position(event.textPosition);
        sentence.textLength = sentenceLength(sentence.textPosition);
        events_.push_back(sentence);
        break;
    }
    case EngineEvent::Kind::Mark: {
        ScheduledEvent bookmark;
        bookmark.kind = SpeechEventKind::Bookmark;
        bookmark.sample = position;
        bookmark.name = QString::fromStdString(event.name);
        bool numeric = false;
        // A name that is a whole number after trimming also gives the number; any other name gives
        // 0.
        const int id = bookmark.name.trimmed().toInt(&numeric);
        bookmark.number = numeric ? id : 0;
        events_.push_back(bookmark);
        break;
    }
    case EngineEvent::Kind::VoiceSwitch: {
        if (voiceLoads_.empty())
            break; // the engine reloaded the voice it had
        const std::string voice = voiceLoads_.front();
        voiceLoads_.pop_front();
        // A load of the voice already announced raises no event.
        if (voice == announcedVoice_)
            break;
        announcedVoice_ = voice;
        ScheduledEvent change;
        change.kind = SpeechEventKind::VoiceChange;
        change.sample = position;
        change.token = tokenForVoice_(voice);
        events_.push_back(change);
        break;
    }
    }
}

void SynthesisTimeline::phonemeAt(std::int64_t position, const std::string& engineName) {
    const PhonemeVisemes visemes = VisemesForPhoneme(engineName);
    // Such a phoneme leaves the phoneme and viseme state as it was.
    if (visemes.sound == PhonemeSound::NoChange)
        return;
    closeSplitPhoneme(position);

    const QString name =
        visemes.sound == PhonemeSound::Pause ? QString() : QString::fromStdString(engineName);
    // A pause following a pause adds no phoneme event, so pauses merge; a sounded phoneme always
    // gets one, even when repeated. Its duration is that of the phoneme now ending.
    if (name != currentPhoneme_ || visemes.sound != PhonemeSound::Pause) {
        ScheduledEvent phoneme;
        phoneme.kind = SpeechEventKind::Phoneme;
        phoneme.sample = position;
        phoneme.duration = milliseconds(position - phonemeStart_);
        phoneme.name = name;
        phoneme.currentName = currentPhoneme_;
        events_.push_back(phoneme);
        currentPhoneme_ = name;
        phonemeStart_ = position;
    }

    if (visemes.sound == PhonemeSound::Pause) {
        visemeBoundary(position, 0);
        return;
    }
    // The first viseme starts with the phoneme; the others wait in splitIds_ until its end is
    // known.
    visemeBoundary(position, visemes.ids[0]);
    if (visemes.count > 1) {
        splitIds_.assign(visemes.ids.begin() + 1, visemes.ids.begin() + visemes.count);
        splitStart_ = position;
    }
}

void SynthesisTimeline::closeSplitPhoneme(std::int64_t end) {
    if (splitIds_.empty())
        return;
    const auto parts = static_cast<std::int64_t>(splitIds_.size()) + 1;
    for (std::size_t k = 0; k < splitIds_.size(); ++k) {
        // Start 1000, end 1900 and two pending ids give 3 parts: boundaries at 1300 and 1600.
        const std::int64_t at = splitStart_ + (end - splitStart_) * static_cast<std::int64_t>(k + 1) / parts;
        visemeBoundary(at, splitIds_[k]);
    }
    splitIds_.clear();
}

void SynthesisTimeline::visemeBoundary(std::int64_t position, int id) {
    // Only changes are events, so a repeated id lengthens the current viseme.
    if (id == currentViseme_)
        return;
    ScheduledEvent viseme;
    viseme.kind = SpeechEventKind::Viseme;
    viseme.sample = position;
    viseme.duration = milliseconds(position - visemeStart_);
    viseme.nextId = id;
    viseme.currentId = currentViseme_;
    events_.push_back(viseme);
    currentViseme_ = id;
    visemeStart_ = position;
}

int SynthesisTimeline::milliseconds(std::int64_t samples) const {
    // Truncates: 1102 samples at 22050 Hz give 49 ms.
    return static_cast<int>(samples * 1000 / sampleRate_);
}

int SynthesisTimeline::utf16Position(int engineCharacterPosition) const {
    // Engine positions count from 1; out of range they map to the start or the end of the text.
    const int index = std::clamp(engineCharacterPosition - 1, 0, static_cast<int>(utf16Offsets_.size()) - 1);
    return utf16Offsets_[static_cast<std::size_t>(index)];
}

int SynthesisTimeline::utf16Length(int engineCharacterPosition, int characterLength) const {
    const int start = utf16Position(engineCharacterPosition);
    // The index of the code point after the word; a length of 0 or less gives 0.
    const int endIndex = std::clamp(engineCharacterPosition - 1 + std::max(characterLength, 0), 0,
                                    static_cast<int>(utf16Offsets_.size()) - 1);
    return std::max(0, utf16Offsets_[static_cast<std::size_t>(endIndex)] - start);
}

int SynthesisTimeline::sentenceLength(int utf16Start) const {
    // The engine reports where a sentence begins, not where it ends: up to its closing punctuation.
    qsizetype i = utf16Start;
    while (i < text_.size()) {
        // Punctuation ends a sentence only before whitespace or the end of the text, so "3.5" does
        // not. Without it the sentence runs to the end of the text.
        if (EndsSentence(text_.at(i)) && (i + 1 == text_.size() || text_.at(i + 1).isSpace()))
            return static_cast<int>(i + 1 - utf16Start);
        ++i;
    }
    return static_cast<int>(text_.size() - utf16Start);
}

} // namespace morvane
