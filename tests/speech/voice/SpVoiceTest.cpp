// The voice as the program uses it, through a real audio server: each test plays into a null sink of its
// own and records that sink's monitor, so what is checked is what a listener would hear. Timing checks are
// loose sanity bounds on lengths of sound and silence; machines are noisy.
#include "support/RecordedSinkTest.h"

#include "speech/voice/SpVoice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace morvane {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// Asynchronous, dropping whatever is queued, with the text read as markup.
constexpr int ScriptFlags = SVSFlagsAsync | SVSFPurgeBeforeSpeak | SVSFIsXML; // what the program passes

const QString Sentence = QStringLiteral("The quick brown fox jumps over the lazy dog.");
const QString LongScript = QStringLiteral(
    "Peter Piper picked a peck of pickled peppers. A peck of pickled peppers Peter Piper picked. "
    "If Peter Piper picked a peck of pickled peppers, where is the peck that Peter Piper picked?");

// One raised signal as the tests record it. For words and sentences, a and b hold the position and
// length in the text. text holds the phoneme, the bookmark name, or the voice as Id|Description.
// The thread flag and the time are stamped when the entry is logged.
struct Logged {
    enum Kind { Start, End, Viseme, Word, Sentence, Phoneme, Bookmark, VoiceChange, AudioLevel } kind = Start;
    int stream = 0;
    qint64 position = 0;
    int a = 0; // viseme: next id; bookmark: id
    int b = 0; // viseme: current id
    QString text;
    bool onUserInterfaceThread = false;
    Clock::time_point time;
};

Logged Entry(Logged::Kind kind, int stream, qint64 position, int a = 0, int b = 0, const QString& text = {}) {
    Logged entry;
    entry.kind = kind;
    entry.stream = stream;
    entry.position = position;
    entry.a = a;
    entry.b = b;
    entry.text = text;
    return entry;
}

class Playback : public RecordedSinkTest {
protected:
    // The application is made only if none exists yet, since Qt allows one per process. The
    // recorded sink is started once and shared by all the tests.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "voice-playback";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        StartRecordedSink();
    }

    void SetUp() override {
        // A non-empty skipReason_ skips every test in the suite.
        if (!skipReason_.isEmpty())
            GTEST_SKIP() << skipReason_.toStdString();
        // Each test gets a fresh voice, routed to the sink by matching an output token's Id with
        // the sink's name. The recording is then cleared so that it starts with this test.
        voice_ = makeVoice({});
        ASSERT_TRUE(voice_->IsInitialized()) << voice_->InitializationError().toStdString();
        const SpObjectTokens outputs = voice_->GetAudioOutputs();
        bool found = false;
        for (const SpObjectToken& output : outputs.items()) {
            if (output.Id == sink_->name()) {
                ASSERT_TRUE(voice_->SetAudioOutput(output));
                found = true;
            }
        }
        ASSERT_TRUE(found);
        recorder_->clear();
    }

    // Connects every signal of the voice to log_. The handlers capture this, so the fixture has to
    // outlive the voice; each entry notes whether it was raised on the application's thread and
    // when.
    std::unique_ptr<SpVoice> makeVoice(SpVoiceOptions options) {
        auto voice = std::make_unique<SpVoice>(std::move(options));
        SpVoice* v = voice.get();
        auto add = [this](Logged entry) {
            entry.onUserInterfaceThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            entry.time = Clock::now();
            log_.push_back(entry);
        };
        QObject::connect(v, &SpVoice::StartStream,
                         [add](int s, qint64 p) { add(Entry(Logged::Start, s, p)); });
        QObject::connect(v, &SpVoice::EndStream, [add](int s, qint64 p) { add(Entry(Logged::End, s, p)); });
        QObject::connect(v, &SpVoice::Viseme, [add](int s, qint64 p, int, int next, int, int current) {
            add(Entry(Logged::Viseme, s, p, next, current));
        });
        QObject::connect(v, &SpVoice::Word, [add](int s, qint64 p, int at, int length) {
            add(Entry(Logged::Word, s, p, at, length));
        });
        QObject::connect(v, &SpVoice::Sentence, [add](int s, qint64 p, int at, int length) {
            add(Entry(Logged::Sentence, s, p, at, length));
        });
        QObject::connect(v, &SpVoice::Phoneme,
                         [add](int s, qint64 p, int, const QString& next, int, const QString&) {
                             add(Entry(Logged::Phoneme, s, p, 0, 0, next));
                         });
        QObject::connect(v, &SpVoice::Bookmark, [add](int s, qint64 p, const QString& mark, int id) {
            add(Entry(Logged::Bookmark, s, p, id, 0, mark));
        });
        QObject::connect(v, &SpVoice::VoiceChange, [add](int s, qint64 p, const SpObjectToken& token) {
            add(Entry(Logged::VoiceChange, s, p, 0, 0, token.Id + QLatin1Char('|') + token.Description));
        });
        QObject::connect(v, &SpVoice::AudioLevel,
                         [add](int s, qint64 p, int level) { add(Entry(Logged::AudioLevel, s, p, level)); });
        return voice;
    }

    // Returns the first logged entry of that kind for that stream, or null if there is none.
    const Logged* find(Logged::Kind kind, int stream) const {
        for (const Logged& entry : log_)
            if (entry.kind == kind && entry.stream == stream)
                return &entry;
        return nullptr;
    }
    bool has(Logged::Kind kind, int stream) const { return find(kind, stream) != nullptr; }
    // Seconds of sound in a stream of the engine's own format (22 kHz 16-bit mono), from its EndStream.
    double streamSeconds(int stream) const {
        const Logged* end = find(Logged::End, stream);
        // At 22050 samples a second and two bytes per sample, an end position of 88200 reads as
        // 2.0 seconds.
        return end ? end->position / 44100.0 : 0.0;
    }
    // Speaks and waits until the stream has ended and its tail has been recorded.
    int speakToTheEnd(const QString& text, int flags = ScriptFlags) {
        const SpeechExpected<int> spoken = voice_->Speak(text, flags);
        EXPECT_TRUE(spoken) << spoken.description().toStdString();
        // If Speak failed, stream 0 is used, and the wait below then times out instead of hanging.
        const int stream = spoken ? spoken.value() : 0;
        // Waits up to 30 s for EndStream, then records 400 ms more so the tail still in the audio
        // path is captured.
        EXPECT_TRUE(WaitFor([&] { return has(Logged::End, stream); }, 30000));
        recorder_->record(400);
        return stream;
    }

    std::vector<Logged> log_;
    std::unique_ptr<SpVoice> voice_;
};

TEST_F(Playback, AScriptIsHeardWithItsEventsInOrderOnTheUserInterfaceThread) {
    const Clock::time_point asked = Clock::now();
    const int stream = speakToTheEnd(Sentence);
    // A new voice numbers its first stream 1.
    ASSERT_EQ(stream, 1);

    const SoundMeasure sound = SoundMeasure::Of(recorder_->samples());
    ASSERT_FALSE(sound.silent());
    const double seconds = streamSeconds(stream);
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 4.0);
    // The heard span must match the stream's own length within 0.3 s.
    EXPECT_NEAR(sound.spanSeconds(), seconds, 0.3);

    ASSERT_GE(log_.size(), 10u);
    EXPECT_EQ(log_.front().kind, Logged::Start);
    EXPECT_EQ(log_.back().kind, Logged::End);
    for (Logged::Kind kind :
         {Logged::Viseme, Logged::Word, Logged::Sentence, Logged::Phoneme, Logged::AudioLevel})
        EXPECT_TRUE(has(kind, stream)) << kind;
    // Every entry must belong to this stream, come from the application's thread, and have a
    // position no lower than the one before it.
    qint64 position = 0;
    for (const Logged& entry : log_) {
        EXPECT_TRUE(entry.onUserInterfaceThread);
        EXPECT_EQ(entry.stream, stream);
        EXPECT_GE(entry.position, position);
        position = entry.position;
    }
    int words = 0;
    for (const Logged& entry : log_)
        words += entry.kind == Logged::Word ? 1 : 0;
    // The sentence has nine words, and each raises exactly one Word event.
    EXPECT_EQ(words, 9);
    EXPECT_EQ(voice_->Status().RunningState, SRSEDone);
    EXPECT_EQ(voice_->Status().LastStreamNumberQueued, stream);

    // How late the sound starts, and how the first mouth shape meets its sound.
    const Clock::time_point heard =
        recorder_->playedAt(static_cast<std::int64_t>(sound.first()) * RecordingRate / 100);
    // The first viseme that opens the mouth, skipping any switch to silence.
    const Logged* firstViseme = nullptr;
    for (const Logged& entry : log_)
        if (entry.kind == Logged::Viseme && entry.a != 0 && !firstViseme)
            firstViseme = &entry;
    ASSERT_NE(firstViseme, nullptr);
    const auto toMs = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    RecordProperty("speak_to_first_sound_ms", static_cast<int>(toMs(heard - asked)));
    RecordProperty("first_viseme_minus_its_sound_ms", static_cast<int>(toMs(firstViseme->time - heard)));
    std::printf(
        "speak to first sound: %.0f ms; first viseme raised %.0f ms from its sound (negative: early)\n",
        toMs(heard - asked), toMs(firstViseme->time - heard));
    // The only timing assertion is a sanity bound: sound starts within 2 s of the call.
    EXPECT_LT(toMs(heard - asked), 2000);
}

// Not a timing assertion beyond sanity: prints how far from its sound a viseme is raised, at the start of a
// stream and after a pause in it (a fricative's onset, which has sound from its first instant). The
// recording's clock is only known to 10 to 20 ms: it places the first sound of a stream closer to the Speak
// call than the stream's own leading silence allows, so it reads early and these figures lean late.
TEST_F(Playback, LipSyncOffsetIsMeasured) {
    const QString script = QStringLiteral("Sam sat. <break time=\"800ms\"/> Sam sang.");
    speakToTheEnd(script);
    const SoundMeasure sound = SoundMeasure::Of(recorder_->samples());
    ASSERT_FALSE(sound.silent());
    // The onset after the long gap.
    int gapEnd = -1;
    int run = 0;
    // Positions are scaled by RecordingRate / 100, so each activity entry covers a hundredth of a
    // second. The loop finds sound that follows at least 50 quiet entries, which is half a second;
    // if there are several such onsets, the last one wins.
    for (int i = sound.first(); i <= sound.last(); ++i) {
        run = sound.active[i] ? 0 : run + 1;
        if (run >= 50 && i + 1 < static_cast<int>(sound.active.size()) && sound.active[i + 1])
            gapEnd = i + 1;
    }
    ASSERT_GT(gapEnd, 0);
    std::vector<const Logged*> sibilants;
    // The test expects exactly two visemes that go from silence to 15, one at each onset.
    for (const Logged& entry : log_)
        if (entry.kind == Logged::Viseme && entry.a == 15 && entry.b == 0)
            sibilants.push_back(&entry);
    ASSERT_EQ(sibilants.size(), 2u);
    const auto toMs = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const double atStart =
        toMs(sibilants[0]->time -
             recorder_->playedAt(static_cast<std::int64_t>(sound.first()) * RecordingRate / 100));
    const double afterPause = toMs(
        sibilants[1]->time - recorder_->playedAt(static_cast<std::int64_t>(gapEnd) * RecordingRate / 100));
    std::printf("viseme raised minus its sound heard (negative: early; lead %d ms): stream start %.0f ms, "
                "after a pause %.0f ms\n",
                voice_->EventLeadMilliseconds(), atStart, afterPause);
    RecordProperty("viseme_minus_sound_at_start_ms", static_cast<int>(atStart));
    RecordProperty("viseme_minus_sound_after_pause_ms", static_cast<int>(afterPause));
    // Both offsets only need to be within 150 ms either way.
    EXPECT_LT(std::abs(atStart), 150);
    EXPECT_LT(std::abs(afterPause), 150);
}

TEST_F(Playback, PauseSilencesTheOutputAndResumeContinuesWhereItStopped) {
    ASSERT_TRUE(voice_->Speak(LongScript, ScriptFlags));
    ASSERT_TRUE(WaitFor([&] { return has(Logged::Start, 1); }, 10000));
    recorder_->record(1500);
    ASSERT_TRUE(voice_->Pause());
    EXPECT_TRUE(voice_->IsPaused());
    // The recorder positions at pause and at resume mark where the pause lies in the recording.
    const std::int64_t pausedAt = recorder_->position();
    const Clock::time_point pauseTime = Clock::now();
    recorder_->record(1500);
    const std::int64_t resumedAt = recorder_->position();
    const Clock::time_point resumeTime = Clock::now();
    ASSERT_TRUE(voice_->Resume());
    ASSERT_TRUE(WaitFor([&] { return has(Logged::End, 1); }, 30000));
    recorder_->record(400);

    // A quarter second after the pause is allowed for sound already in flight. From then until
    // resume the recording must be silent.
    EXPECT_TRUE(SoundMeasure::Of(recorder_->samples(), pausedAt + RecordingRate / 4, resumedAt).silent());
    const SoundMeasure sound = SoundMeasure::Of(recorder_->samples());
    const double seconds = streamSeconds(1);
    // The 1.5 s held shows up as a gap longer than 1.1 s.
    EXPECT_GT(sound.longestGapSeconds(), 1.1);
    // Not restarted: the sound without the pause is as long as the stream.
    EXPECT_NEAR(sound.spanSeconds() - sound.longestGapSeconds(), seconds, 0.4);
    // No viseme may be raised from 50 ms after pausing until the resume.
    for (const Logged& entry : log_) {
        if (entry.kind == Logged::Viseme) {
            EXPECT_FALSE(entry.time > pauseTime + std::chrono::milliseconds(50) && entry.time < resumeTime);
        }
    }
    EXPECT_EQ(log_.front().kind, Logged::Start);
    EXPECT_EQ(log_.back().kind, Logged::End);
}

TEST_F(Playback, SpeakingAgainWithPurgeRestartsFromTheBeginning) {
    ASSERT_TRUE(voice_->Speak(LongScript, ScriptFlags));
    ASSERT_TRUE(WaitFor([&] { return has(Logged::Start, 1); }, 10000));
    recorder_->record(1500);
    const std::int64_t restartedAt = recorder_->position();
    // Speaking with purge while stream 1 is playing starts stream 2.
    const SpeechExpected<int> second = voice_->Speak(LongScript, ScriptFlags);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), 2);
    ASSERT_TRUE(WaitFor([&] { return has(Logged::End, 2); }, 30000));
    recorder_->record(400);

    const Logged* firstEnd = find(Logged::End, 1);
    const Logged* secondStart = find(Logged::Start, 2);
    ASSERT_NE(firstEnd, nullptr);
    ASSERT_NE(secondStart, nullptr);
    // Stream 1 must end before stream 2 starts and raise nothing after that.
    EXPECT_LE(firstEnd->time, secondStart->time);
    bool firstStreamAfterRestart = false;
    for (const Logged& entry : log_)
        if (entry.stream == 1 && entry.time > secondStart->time)
            firstStreamAfterRestart = true;
    EXPECT_FALSE(firstStreamAfterRestart);
    // The whole script is heard after the restart, not the rest of it.
    const SoundMeasure after = SoundMeasure::Of(recorder_->samples(), restartedAt);
    EXPECT_NEAR(after.spanSeconds(), streamSeconds(2), 0.4);
}

TEST_F(Playback, APurgeStopsTheSoundAtOnce) {
    ASSERT_TRUE(voice_->Speak(LongScript, ScriptFlags));
    ASSERT_TRUE(WaitFor([&] { return has(Logged::Start, 1); }, 10000));
    recorder_->record(1200);
    const std::int64_t stoppedAt = recorder_->position();
    // An empty text with purge stops speech at once, returns stream number 0, and leaves the voice
    // done.
    const SpeechExpected<int> stop = voice_->Speak(QString(), SVSFPurgeBeforeSpeak);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop.value(), 0);
    EXPECT_EQ(voice_->Status().RunningState, SRSEDone);
    recorder_->record(1000);

    EXPECT_FALSE(SoundMeasure::Of(recorder_->samples(), 0, stoppedAt).silent());
    // Apart from a quarter second for sound in flight, everything after the stop must be silent.
    EXPECT_TRUE(SoundMeasure::Of(recorder_->samples(), stoppedAt + RecordingRate / 4).silent());
    ASSERT_TRUE(has(Logged::End, 1));
    EXPECT_EQ(log_.back().kind, Logged::End);
    // The mouth is closed with the sound.
    const Logged* lastViseme = nullptr;
    for (const Logged& entry : log_)
        if (entry.kind == Logged::Viseme)
            lastViseme = &entry;
    ASSERT_NE(lastViseme, nullptr);
    EXPECT_EQ(lastViseme->a, 0);
    // Nothing is left to wait for, so a zero timeout already reports done.
    EXPECT_TRUE(voice_->WaitUntilDone(0));
}

TEST_F(Playback, MarkupIsObeyedNotReadAloud) {
    const int plain = speakToTheEnd(QStringLiteral("Hello there, world."));
    // The plain span is measured before the recording is cleared for the marked script.
    const double plainSpan = SoundMeasure::Of(recorder_->samples()).spanSeconds();
    recorder_->clear();
    const int marked = speakToTheEnd(QStringLiteral(
        "Hello <break time=\"1s\"/> there, <prosody volume=\"medium\">world</prosody>.<unknown tag=\"x\"/>"));
    const SoundMeasure markedSound = SoundMeasure::Of(recorder_->samples());
    // The break adds its second of silence; had the tags been read out, it would be far longer.
    EXPECT_NEAR(markedSound.spanSeconds() - plainSpan, 1.0, 0.3);
    EXPECT_GT(markedSound.longestGapSeconds(), 0.8);
    // Stream lengths, which do not depend on the recording, must also differ by about the break.
    EXPECT_NEAR(streamSeconds(marked) - streamSeconds(plain), 1.0, 0.2);
}

TEST_F(Playback, AVoiceElementRaisesVoiceChangeAndMarksRaiseBookmarks) {
    const QString script =
        QStringLiteral("Hello. <voice xml:lang=\"fr\">Bonjour.</voice> <mark name=\"7\"/>Goodbye.");
    const int stream = speakToTheEnd(script);
    std::vector<const Logged*> changes;
    for (const Logged& entry : log_)
        if (entry.kind == Logged::VoiceChange)
            changes.push_back(&entry);
    ASSERT_EQ(changes.size(), 2u);
    // The French voice is reported as its identifier and its description joined by '|'.
    EXPECT_EQ(changes[0]->text, QStringLiteral("roa/fr|French (France) - fr-fr"));
    // The second change returns to the voice's own voice, compared by Id only.
    EXPECT_EQ(changes[1]->text.section(QLatin1Char('|'), 0, 0), voice_->Voice().Id);
    const Logged* bookmark = find(Logged::Bookmark, stream);
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->text, QStringLiteral("7"));
    // The mark named "7" carries the number 7.
    EXPECT_EQ(bookmark->a, 7);
    // The French voice takes over between the first word and "Bonjour".
    std::vector<const Logged*> words;
    for (const Logged& entry : log_)
        if (entry.kind == Logged::Word)
            words.push_back(&entry);
    ASSERT_EQ(words.size(), 3u);
    // a and b of a Word entry are its position and length in the script.
    EXPECT_EQ(script.mid(words[1]->a, words[1]->b), QStringLiteral("Bonjour"));
    EXPECT_GT(changes[0]->position, words[0]->position);
    EXPECT_LE(changes[0]->position, words[1]->position);
}

TEST_F(Playback, VisemesOfAKnownWordFollowTheTable) {
    speakToTheEnd(QStringLiteral("Bob"));
    std::vector<int> next;
    int current = 0;
    for (const Logged& entry : log_) {
        if (entry.kind != Logged::Viseme)
            continue;
        EXPECT_EQ(entry.b, current); // each event names the viseme that just ended
        current = entry.a;
        next.push_back(entry.a);
    }
    EXPECT_EQ(next, (std::vector<int>{21, 3, 21, 0}));
}

TEST_F(Playback, TheChosenFormatIsWhatIsPlayed) {
    // Allowed format changes put the engine's own format back on assignment; refused, the given one stays.
    SpMMAudioOut stream = voice_->AudioOutputStream();
    EXPECT_EQ(stream.Format.Type(), SAFT22kHz16BitMono);
    ASSERT_TRUE(stream.Format.SetType(SAFT8kHz8BitMono));
    ASSERT_TRUE(voice_->SetAudioOutputStream(stream));
    // With changes allowed, the assigned 8 kHz format is replaced by the engine's own format.
    EXPECT_EQ(voice_->AudioOutputStream().Format.Type(), SAFT22kHz16BitMono);
    // Refusing changes for the next set makes that set keep the 8 kHz format.
    voice_->SetAllowAudioOutputFormatChangesOnNextSet(false);
    ASSERT_TRUE(voice_->SetAudioOutputStream(stream));
    EXPECT_EQ(voice_->AudioOutputStream().Format.Type(), SAFT8kHz8BitMono);
    EXPECT_FALSE(stream.Format.SetType(40));

    const QString hissing = QStringLiteral("Sister Suzy sells sea shells, she says.");
    const int narrow = speakToTheEnd(hissing);
    // Energy above 4.3 kHz is measured so that the two formats can be told apart by what they
    // carry.
    const double narrowHigh = EnergyAbove(recorder_->samples(), 4300);
    // Stream positions count bytes of the stream's own format: 8000 one-byte frames a second.
    const double narrowSeconds = find(Logged::End, narrow)->position / 8000.0;
    EXPECT_GT(narrowSeconds, 1.0);

    recorder_->clear();
    ASSERT_TRUE(stream.Format.SetType(SAFT48kHz16BitStereo));
    ASSERT_TRUE(voice_->SetAudioOutputStream(stream));
    const int wide = speakToTheEnd(hissing);
    const double wideHigh = EnergyAbove(recorder_->samples(), 4300);
    // At 48 kHz, 16-bit stereo, a second is 192000 bytes (48000 × 2 channels × 2 bytes). The
    // stream must last as long as the 8 kHz one, within 50 ms.
    EXPECT_NEAR(find(Logged::End, wide)->position / 192000.0, narrowSeconds, 0.05);

    std::printf("energy above 4.3 kHz: 8 kHz format %.5f, 48 kHz format %.5f\n", narrowHigh, wideHigh);
    EXPECT_LT(narrowHigh, 0.002); // nothing above the 4 kHz limit of an 8 kHz stream
    // The wider format must carry clearly more high-frequency energy than the narrow one.
    EXPECT_GT(wideHigh, 10 * narrowHigh + 0.005);
}

TEST_F(Playback, WithoutAudioOutputsTheListSaysSoAndTheMouthStillMoves) {
    SpVoiceOptions options;
    // The voice is given an empty device list, so it has no outputs to choose from.
    options.audioOutputs = [] { return QList<QAudioDevice>(); };
    voice_ = makeVoice(options);
    const SpObjectTokens outputs = voice_->GetAudioOutputs();
    EXPECT_EQ(outputs.Count(), 0);
    const AudioOutputListing listing = DescribeAudioOutputs(outputs);
    // The listing shows a single message entry and is disabled.
    EXPECT_EQ(listing.entries, QStringList{QStringLiteral("No audio ouput object available")});
    EXPECT_FALSE(listing.enabled);
    EXPECT_TRUE(voice_->AudioOutput().isNull());
    // Choosing any output then fails with NoAudioOutput.
    const SpeechResult chosen = voice_->SetAudioOutput(SpObjectToken{QStringLiteral("x"), {}, {}, {}});
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.failure().kind, SpeechErrorKind::NoAudioOutput);

    const int stream = speakToTheEnd(Sentence);
    int visemes = 0;
    for (const Logged& entry : log_)
        visemes += entry.kind == Logged::Viseme ? 1 : 0;
    EXPECT_GT(visemes, 15);
    // Timed in real time by the silent clock.
    const auto elapsed = find(Logged::End, stream)->time - find(Logged::Start, stream)->time;
    EXPECT_NEAR(std::chrono::duration<double>(elapsed).count(), streamSeconds(stream), 0.3);
    // The mouth still moves, but nothing reaches the sink.
    EXPECT_TRUE(SoundMeasure::Of(recorder_->samples()).silent());
}

TEST_F(Playback, DestroyingTheVoiceMidSpeechStopsEverything) {
    ASSERT_TRUE(voice_->Speak(LongScript, ScriptFlags));
    ASSERT_TRUE(WaitFor([&] { return has(Logged::Start, 1); }, 10000));
    recorder_->record(700);
    voice_.reset();
    const std::size_t events = log_.size();
    const std::int64_t destroyedAt = recorder_->position();
    recorder_->record(800);
    // No event may be raised once the voice is gone.
    EXPECT_EQ(log_.size(), events);
    // After a quarter second for sound already in flight, the sink must be silent.
    EXPECT_TRUE(SoundMeasure::Of(recorder_->samples(), destroyedAt + RecordingRate / 4).silent());
    // A voice made right after speaks normally: the engine is free again.
    voice_ = makeVoice({});
    // The log is cleared so that the check below reads stream 1 of the new voice, not the old
    // voice's entries.
    log_.clear();
    EXPECT_GT(speakToTheEnd(QStringLiteral("Again.")), 0);
    EXPECT_TRUE(has(Logged::Viseme, 1));
}

TEST_F(Playback, SettingsReadBackWhatTheVoiceAccepted) {
    voice_->SetRate(-25);
    // A rate of -25 is clamped to -20, and a volume of 130 to 100.
    EXPECT_EQ(voice_->Rate(), -20);
    voice_->SetRate(7);
    EXPECT_EQ(voice_->Rate(), 7);
    voice_->SetVolume(130);
    EXPECT_EQ(voice_->Volume(), 100);
    voice_->SetVolume(42);
    EXPECT_EQ(voice_->Volume(), 42);

    const SpObjectTokens voices = voice_->GetVoices();
    EXPECT_GT(voices.Count(), 100);
    // Two calls return the voices in the same order.
    EXPECT_EQ(voices.items(), voice_->GetVoices().items()); // a stable order
    // Asking for one past the last index gives an empty result.
    EXPECT_FALSE(voices.Item(voices.Count()));
    EXPECT_EQ(voice_->Voice().GetDescription(0), QStringLiteral("English (Great Britain) - en-gb"));
    // The system's default voice leads the list; the others follow in the engine's order.
    EXPECT_EQ(voices.Item(0).value(), voice_->Voice());
    SpObjectToken german;
    for (const SpObjectToken& token : voices.items())
        if (token.Id == QStringLiteral("gmw/de"))
            german = token;
    EXPECT_EQ(german.GetDescription(0), QStringLiteral("German - de"));
    ASSERT_TRUE(voice_->SetVoice(german));
    EXPECT_EQ(voice_->Voice(), german);
    // An unknown voice is refused, and the German voice stays selected.
    EXPECT_FALSE(voice_->SetVoice(SpObjectToken{QStringLiteral("nowhere/xx"), {}, {}, {}}));
    EXPECT_EQ(voice_->Voice(), german);

    EXPECT_EQ(voice_->AudioOutput().Id, sink_->name());
    const AudioOutputListing listing = DescribeAudioOutputs(voice_->GetAudioOutputs());
    EXPECT_TRUE(listing.enabled);
    EXPECT_TRUE(listing.entries.contains(voice_->AudioOutput().Description));
}

TEST_F(Playback, TextsWithoutPurgeAreHeardOneAfterTheOther) {
    // Without purge the second text is queued, so stream 2 starts only after stream 1 has ended.
    ASSERT_TRUE(voice_->Speak(QStringLiteral("One."), SVSFlagsAsync | SVSFIsXML));
    ASSERT_TRUE(voice_->Speak(QStringLiteral("Two."), SVSFlagsAsync | SVSFIsXML));
    ASSERT_TRUE(WaitFor([&] { return has(Logged::End, 2); }, 15000));
    std::vector<std::pair<Logged::Kind, int>> streams;
    for (const Logged& entry : log_)
        if (entry.kind == Logged::Start || entry.kind == Logged::End)
            streams.emplace_back(entry.kind, entry.stream);
    EXPECT_EQ(streams, (std::vector<std::pair<Logged::Kind, int>>{
                           {Logged::Start, 1}, {Logged::End, 1}, {Logged::Start, 2}, {Logged::End, 2}}));
}

TEST_F(Playback, HandlersMayYieldAndSpeakAgainInsideAnEvent) {
    // As the windows do: the viseme handler lets pending events run, and a Start pressed meanwhile speaks
    // the script again from inside an event.
    int visemes = 0;
    // The handler yields on every viseme and speaks again with purge at the fifth viseme of stream
    // 1. Stream 1 must then end before stream 2 starts, and the log must finish with stream 2's
    // end.
    QObject::connect(voice_.get(), &SpVoice::Viseme, [&](int stream, qint64, int, int, int, int) {
        QCoreApplication::processEvents();
        if (stream == 1 && ++visemes == 5) {
            EXPECT_TRUE(voice_->Speak(Sentence, ScriptFlags));
        }
    });
    ASSERT_TRUE(voice_->Speak(Sentence, ScriptFlags));
    ASSERT_TRUE(WaitFor([&] { return has(Logged::End, 2); }, 15000));
    ASSERT_TRUE(has(Logged::End, 1));
    EXPECT_LT(find(Logged::End, 1)->time, find(Logged::Start, 2)->time);
    EXPECT_EQ(log_.back().kind, Logged::End);
    EXPECT_EQ(log_.back().stream, 2);
}

TEST_F(Playback, AHandlerThatYieldsReceivesTheVisemesDueMeanwhileInsideItsYield) {
    // The window's viseme handler yields before it draws. When drawing has held the thread, the visemes that
    // fell due meanwhile must arrive inside that yield, in order, so that only the newest mouth is drawn.
    int depth = 0;
    int deepest = 0;
    bool held = false;
    // The first call holds the thread for 200 ms. Every call then yields, so the visemes that fell
    // due meanwhile arrive nested inside it, which takes depth to 2 or more, while positions still
    // rise in order.
    QObject::connect(voice_.get(), &SpVoice::Viseme, [&](int, qint64, int, int, int, int) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (!held) {
            held = true;
            QThread::msleep(200); // a slow frame or two
        }
        QCoreApplication::processEvents();
        --depth;
    });
    const int stream = speakToTheEnd(LongScript);
    EXPECT_GE(deepest, 2);
    qint64 position = 0;
    for (const Logged& entry : log_) {
        EXPECT_EQ(entry.stream, stream);
        EXPECT_GE(entry.position, position);
        position = entry.position;
    }
    EXPECT_EQ(log_.back().kind, Logged::End);
}

TEST_F(Playback, PausedBeforeSpeakingTheScriptWaitsForResume) {
    // Paused before speaking, the text is accepted but does not start: no StartStream, silence,
    // and the state reads as speaking until the resume.
    ASSERT_TRUE(voice_->Pause());
    ASSERT_TRUE(voice_->Speak(QStringLiteral("Waiting for you."), ScriptFlags));
    recorder_->record(800);
    EXPECT_FALSE(has(Logged::Start, 1));
    EXPECT_TRUE(SoundMeasure::Of(recorder_->samples()).silent());
    EXPECT_EQ(voice_->Status().RunningState, SRSEIsSpeaking);
    ASSERT_TRUE(voice_->Resume());
    ASSERT_TRUE(WaitFor([&] { return has(Logged::End, 1); }, 10000));
    recorder_->record(300);
    EXPECT_FALSE(SoundMeasure::Of(recorder_->samples()).silent());
}

} // namespace
} // namespace morvane
