#pragma once
// The text-to-speech voice: speaks texts through eSpeak NG on a worker thread and plays them on an audio
// output through Qt Multimedia, raising its events on the thread it lives on (the user-interface thread) at
// the moment their sound is heard.
//
// Behaviour and limits:
// - Speak returns at once unless the asynchronous flag is missing (then it waits, letting events run). Texts
//   queue up and are heard one after the other; the purge flag drops what is queued and what is being heard
//   first. An empty text only purges (stream number 0).
// - Markup: with SVSFIsXML the text is SSML (as eSpeak NG reads it: break, mark, voice, prosody, say-as,
//   emphasis ...); unknown tags are skipped, never read aloud. With neither XML flag, a text starting with
//   "<" is read as markup.
// - Pause halts the sound where it is and Resume continues it; the pause belongs to the voice, so it holds
//   across a purge and a Speak while paused waits for Resume.
// - Rate (-20 to 10) and Volume (0 to 100) apply from the next Speak; out-of-range values are clamped and
//   read back as accepted. Format and output apply from the next stream.
// - Events: StartStream, then the stream's Word, Sentence, Phoneme, Viseme, Bookmark, VoiceChange and
//   AudioLevel events in the order of the sound, then EndStream. Each stream event is raised early by the
//   event lead (default 10 ms: the cost of drawing a frame) so a mouth drawn from it never lags its sound;
//   on a device, some 10 ms more for the uncertainty of its clock. A lead changed during a stream applies
//   from the next event. A stream's sound starts after enough silence for its first events to get their
//   lead too. A handler that lets pending events run receives, inside that yield, the events that have
//   fallen due meanwhile (in order), as queued window messages would be.
//   A purged stream that had started ends with a Viseme back to silence and its EndStream. Stream positions
//   are bytes of the stream's format from the stream's start.
// - With no audio output, or when the output fails, a stream is timed by a silent real-time clock: events
//   arrive as if it were heard.
// - The engine is shared by every voice of the process; if it cannot start, IsInitialized is false,
//   InitializationError says why, and every operation fails with SpeechErrorKind::EngineUnavailable.

#include "speech/voice/SpeechTypes.h"

#include <QAudioDevice>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

struct SpVoiceOptions {
    // The folder holding espeak-ng-data; empty for the system's. Only the first voice of a process decides.
    QString engineDataPath;
    // The audio outputs the system offers; QMediaDevices::audioOutputs() when empty (tests inject a list).
    std::function<QList<QAudioDevice>()> audioOutputs;
    // How much earlier than their sound the stream's events are raised (a device adds its clock's margin).
    int eventLeadMilliseconds = 10;
    // Tests: a failure returned here makes Speak fail with it, as a service that refuses a text does.
    std::function<std::optional<SpeechFailure>()> refuseSpeak;
};

class SpVoice : public QObject {
    Q_OBJECT
public:
    explicit SpVoice(QObject* parent = nullptr);
    explicit SpVoice(SpVoiceOptions options, QObject* parent = nullptr);
    // Stops at once: the worker thread is joined and no event is raised afterwards.
    ~SpVoice() override;

    bool IsInitialized() const;
    QString InitializationError() const;

    // The stream number of the text (from 1), or 0 when the call only purged.
    SpeechExpected<int> Speak(const QString& text, int flags = SVSFDefault);
    SpeechResult Pause();
    SpeechResult Resume();
    // Waits (letting events run) until everything queued has been heard, or the time is up (negative: no
    // limit). True when done.
    bool WaitUntilDone(int milliseconds);

    int Rate() const;
    void SetRate(int rate);
    int Volume() const;
    void SetVolume(int volume);

    SpObjectTokens GetVoices(const QString& requiredAttributes = {},
                             const QString& optionalAttributes = {}) const;
    SpObjectToken Voice() const;
    SpeechResult SetVoice(const SpObjectToken& voice);

    SpObjectTokens GetAudioOutputs(const QString& requiredAttributes = {},
                                   const QString& optionalAttributes = {}) const;
    // The output in use; a null token when the system has none.
    SpObjectToken AudioOutput() const;
    SpeechResult SetAudioOutput(const SpObjectToken& output);

    SpMMAudioOut AudioOutputStream() const;
    SpeechResult SetAudioOutputStream(const SpMMAudioOut& stream);
    // While true (the default), assigning an output or an output stream lets the voice return to the
    // engine's own format (22 kHz 16-bit mono); false keeps the format given.
    bool AllowAudioOutputFormatChangesOnNextSet() const;
    void SetAllowAudioOutputFormatChangesOnNextSet(bool allow);

    int EventInterests() const;
    void SetEventInterests(int interests);
    int EventLeadMilliseconds() const;
    void SetEventLeadMilliseconds(int milliseconds);

    SpVoiceStatus Status() const;
    bool IsPaused() const;

signals:
    void StartStream(int streamNumber, qint64 streamPosition);
    void EndStream(int streamNumber, qint64 streamPosition);
    void VoiceChange(int streamNumber, qint64 streamPosition, const morvane::SpObjectToken& voice);
    void Bookmark(int streamNumber, qint64 streamPosition, const QString& bookmark, int bookmarkId);
    // Character position and length in the spoken text (UTF-16, markup included).
    void Word(int streamNumber, qint64 streamPosition, int characterPosition, int length);
    void Sentence(int streamNumber, qint64 streamPosition, int characterPosition, int length);
    // Phonemes are the engine's IPA names; empty for a pause. Duration (ms) is that of the current one.
    void Phoneme(int streamNumber, qint64 streamPosition, int duration, const QString& nextPhoneme,
                 int feature, const QString& currentPhoneme);
    // At a viseme boundary: the viseme beginning now (next) and the one that just ended (current) with its
    // duration in milliseconds.
    void Viseme(int streamNumber, qint64 streamPosition, int duration, int nextVisemeId, int feature,
                int currentVisemeId);
    // The loudness of the sound being heard, 0 to 100, every 50 ms.
    void AudioLevel(int streamNumber, qint64 streamPosition, int audioLevel);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace morvane
