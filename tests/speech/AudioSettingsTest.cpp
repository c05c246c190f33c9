// The audio settings window with a real voice speaking into a null sink of the test's own: the lists and
// the saved values at start-up, the speech commands' four states as a listener hears them, the mouth fed
// from the Viseme events, voice changes by markup, no audio output, and the window's OK and close box.
#include "avatar_view/AvatarState.h"
#include "speech/frmsettings.h"
#include "support/GLTestSupport.h"
#include "support/RecordedSinkTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {
namespace {

using namespace test;

const QString LongScript = QStringLiteral(
    "Peter Piper picked a peck of pickled peppers. A peck of pickled peppers Peter Piper picked. "
    "If Peter Piper picked a peck of pickled peppers, where is the peck that Peter Piper picked?");

// Puts the saved settings and the speech globals back to their first-start defaults before each
// test. The window reads them in ld_set, and the rounding test overwrites them, so without this
// reset one test's values would carry into the next.
void ResetSavedValues() {
    SavedVoiceIndex = DefaultVoiceIndex;
    SavedRate = DefaultRate;
    SavedVolume = DefaultVolume;
    SavedFormatIndex = DefaultFormatIndex;
    SavedOutputIndex = DefaultOutputIndex;
    SpeechText.clear();
    SpeechPaused = false;
}

// The fixture builds on RecordedSinkTest, whose sink_, recorder_ and skipReason_ are used here.
// The sink is started once for the whole suite, and the recorder is cleared before each test.
class AudioSettings : public RecordedSinkTest {
protected:
    // Runs once before all tests in the suite. The application has to exist before the recorded
    // sink is started.
    static void SetUpTestSuite() {
        EnsureApplication();
        StartRecordedSink();
    }

    // If the base class left a skip reason, every test is skipped with it. Otherwise the saved
    // values, the avatar state, the message recorder and the recording are all reset, so each test
    // begins with no messages and an empty recording.
    void SetUp() override {
        if (!skipReason_.isEmpty())
            GTEST_SKIP() << skipReason_.toStdString();
        ResetSavedValues();
        ResetAvatarState();
        InstallMessageRecorder(log_);
        recorder_->clear();
    }

    // The window with the private sink as the system's only output (or the outputs given).
    std::unique_ptr<frmsettings> Make(std::optional<QList<QAudioDevice>> outputs = std::nullopt) {
        SpVoiceOptions options;
        // A nullopt argument offers the private sink alone. An explicit empty list offers no
        // output at all, which is what the no-output test relies on.
        const QList<QAudioDevice> offered = outputs ? *outputs : QList<QAudioDevice>{sink_->device()};
        // The list is captured by value, so the lambda stays valid after Make returns.
        options.audioOutputs = [offered] { return offered; };
        auto window = std::make_unique<frmsettings>(nullptr, options);
        // Each viseme decision appends NextViseme to mouths_, so a test can read the mouth's
        // values in the order they were chosen.
        window->SetDecideViseme([this] { mouths_.push_back(NextViseme); });
        return window;
    }
    // Measures the recorded samples from position `from` onward and reports whether any sound was
    // there.
    bool HeardSince(std::int64_t from) const {
        return !SoundMeasure::Of(recorder_->samples(), from).silent();
    }
    // The caller's side of Pause: the flag flips after the command, whatever it did.
    static void Pause(frmsettings& window) {
        // The flag is flipped relative to its value before the command, so two calls in a row put
        // it back where it started.
        const bool before = SpeechPaused;
        window.pause_speech();
        SpeechPaused = !before;
    }

    // Shared, so the installed recorder and the test read the same log.
    std::shared_ptr<MessageLog> log_ = std::make_shared<MessageLog>();
    std::vector<float> mouths_;
};

TEST_F(AudioSettings, AFirstStartFillsTheListsAndGivesTheVoiceTheDefaults) {
    auto window = Make();
    // ld_set has to succeed before Voice() is used, since a failed start leaves it null.
    ASSERT_TRUE(window->ld_set());
    SpVoice& voice = *window->Voice();

    const SpObjectTokens voices = voice.GetVoices();
    // The voice list mirrors the engine's voices one for one, and its first entry is selected.
    ASSERT_EQ(window->VoiceCB()->count(), voices.Count());
    EXPECT_EQ(window->VoiceCB()->currentIndex(), 0);
    EXPECT_EQ(voice.Voice(), voices.Item(0).value());
    EXPECT_TRUE(voice.Voice().Language.startsWith(QStringLiteral("en"))) << "the default voice comes first";

    // There are 36 entries whose data runs from 4 to 39, so entry i holds type i + 4. For example,
    // entry 18 holds type 22.
    ASSERT_EQ(window->FormatCB()->count(), 36);
    EXPECT_EQ(window->FormatCB()->itemData(0).toInt(), 4);
    EXPECT_EQ(window->FormatCB()->itemData(35).toInt(), 39);
    EXPECT_EQ(window->FormatCB()->itemText(35), QStringLiteral("SAFT48kHz16BitStereo"));
    // On a first start the selection is the 22 kHz 16-bit mono entry, and the voice's stream uses
    // that same type.
    EXPECT_EQ(window->FormatCB()->currentText(), QStringLiteral("SAFT22kHz16BitMono"));
    EXPECT_EQ(window->FormatCB()->currentData().toInt(), 22);
    EXPECT_EQ(voice.AudioOutputStream().Format.Type(), 22);

    // Rate starts at 0 on a slider from -20 to 10, and volume starts at 100.
    EXPECT_EQ(window->RateSldr()->value(), 0);
    EXPECT_EQ(window->VolumeSldr()->value(), 100);
    EXPECT_EQ(window->RateSldr()->minimum(), -20);
    EXPECT_EQ(window->RateSldr()->maximum(), 10);
    EXPECT_EQ(window->RateSldr()->toolTip(), QStringLiteral("Changes voice playback rate"));

    // With one output offered, the list has a single enabled entry, and the voice plays into the
    // sink.
    ASSERT_EQ(window->AudioOutputCB()->count(), 1);
    EXPECT_TRUE(window->AudioOutputCB()->isEnabled());
    EXPECT_EQ(voice.AudioOutput().Id, sink_->name());

    // The flag value is checked as a whole and then box by box: three boxes are ticked and the
    // filename box is not.
    EXPECT_EQ(window->SpeakFlagsValue(), 11u);
    for (const char* name : {"chkSpFlagAync", "chkSpFlagPurgeBeforeSpeak", "chkSpFlagIsXML"})
        EXPECT_TRUE(window->findChild<QCheckBox*>(QString::fromUtf8(name))->isChecked()) << name;
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("chkSpFlagIsFilename"))->isChecked());
    EXPECT_FALSE(window->IsSpeaking());
    EXPECT_TRUE(log_->messages.empty());
}

TEST_F(AudioSettings, SavedValuesAreRoundedReadBackFromTheVoiceOrFallBackToTheFirstStartDefaults) {
    struct Case {
        const char* what;
        double voice, rate, volume, format, output;
        int voiceIndex, rateShown, volumeShown, formatType, outputIndex;
    };
    // Traces of the first row: voice 1.4 rounds to 1, rate -3.4 to -3 and volume 41.6 to 42.
    // Format 2.6 rounds to entry 3, which is type 7. Rates outside -20..10 and volumes above 100
    // are clamped to the nearest limit. Voice, format or output indexes outside their lists fall
    // back to 0, 22 and 0. For example, 35.5 rounds to 36, which is past entry 35.
    const Case cases[] = {
        {"in range, rounded", 1.4, -3.4, 41.6, 2.6, 0.2, 1, -3, 42, 7, 0},
        {"the slowest rate the panel offers", 0, -20, 0, 35, 0, 0, -20, 0, 39, 0},
        {"beyond what the voice accepts", 0, -35, 180, 0, 0, 0, -20, 100, 4, 0},
        // Not entry 0 of the formats (8 kHz 8-bit mono) but 22 kHz 16-bit mono, as on a first start.
        {"stale indexes", 100000, 12, 50, 36, 3, 0, 10, 50, 22, 0},
        {"negative indexes", -1, 0, 100, -2, -1, 0, 0, 100, 22, 0},
        {"just past the end", 0, 0, 100, 35.5, 1, 0, 0, 100, 22, 0},
    };
    // Each case builds a fresh window, because the saved values are read only when ld_set runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedVoiceIndex = c.voice;
        SavedRate = c.rate;
        SavedVolume = c.volume;
        SavedFormatIndex = c.format;
        SavedOutputIndex = c.output;
        auto window = Make();
        ASSERT_TRUE(window->ld_set());
        EXPECT_EQ(window->VoiceCB()->currentIndex(), c.voiceIndex);
        // Matching descriptions show that the voice itself changed, not just the list.
        EXPECT_EQ(window->Voice()->Voice().Description, window->VoiceCB()->currentText());
        EXPECT_EQ(window->RateSldr()->value(), c.rateShown);
        EXPECT_EQ(window->Voice()->Rate(), c.rateShown);
        EXPECT_EQ(window->VolumeSldr()->value(), c.volumeShown);
        EXPECT_EQ(window->Voice()->AudioOutputStream().Format.Type(), c.formatType);
        EXPECT_EQ(window->AudioOutputCB()->currentIndex(), c.outputIndex);
        EXPECT_TRUE(log_->messages.empty());
    }
}

TEST_F(AudioSettings, ChoicesAfterStartUpReachTheVoiceAndANewOutputKeepsTheChosenFormat) {
    // Two entries for the same device, so choosing entry 1 causes a real output assignment.
    auto window = Make(QList<QAudioDevice>{sink_->device(), sink_->device()});
    ASSERT_TRUE(window->ld_set());
    SpVoice& voice = *window->Voice();

    window->VoiceCB()->setCurrentIndex(2);
    EXPECT_EQ(voice.Voice(), voice.GetVoices().Item(2).value());
    // Entry 31 holds type 35 (31 + 4).
    window->FormatCB()->setCurrentIndex(31);
    EXPECT_EQ(window->FormatCB()->currentText(), QStringLiteral("SAFT44kHz16BitStereo"));
    EXPECT_EQ(voice.AudioOutputStream().Format.Type(), 35);
    // Assigning an output would let the voice go back to its own format; the list's choice is set again.
    voice.SetAllowAudioOutputFormatChangesOnNextSet(true);
    window->AudioOutputCB()->setCurrentIndex(1);
    EXPECT_EQ(voice.AudioOutputStream().Format.Type(), 35);

    // The slider handlers are called directly after setValue, and the voice is checked only after
    // them.
    window->RateSldr()->setValue(-12);
    window->RateSldr_Click();
    EXPECT_EQ(voice.Rate(), -12);
    window->VolumeSldr()->setValue(30);
    window->VolumeSldr_Scroll();
    EXPECT_EQ(voice.Volume(), 30);
}

TEST_F(AudioSettings, TheSpeechCommandsMoveThroughTheirFourStatesAsAListenerHearsThem) {
    auto window = Make();
    ASSERT_TRUE(window->ld_set());
    int streamsStarted = 0;
    // Counting stream starts tells a resume, which opens no new stream, apart from a restart,
    // which opens one.
    QObject::connect(window->Voice(), &SpVoice::StartStream, [&](int, qint64) { ++streamsStarted; });
    SpeechText = LongScript.toStdString();

    // Idle: Start speaks.
    window->start_speech();
    EXPECT_TRUE(window->IsSpeaking());
    EXPECT_FALSE(SpeechPaused);
    ASSERT_TRUE(WaitFor([&] { return HeardSince(0); }, 3000));

    // Speaking: Pause halts the sound.
    Pause(*window);
    EXPECT_TRUE(SpeechPaused);
    // The first stretch is recorded before the mark and left out of the check, so only sound that
    // comes after it counts as the pause failing.
    recorder_->record(300);
    std::int64_t mark = recorder_->position();
    recorder_->record(500);
    EXPECT_FALSE(HeardSince(mark)) << "paused, yet sound went on";

    // Paused mid-stream: Start continues the same utterance instead of speaking it again.
    window->start_speech();
    EXPECT_TRUE(window->IsSpeaking());
    EXPECT_FALSE(SpeechPaused);
    mark = recorder_->position();
    ASSERT_TRUE(WaitFor([&] { return HeardSince(mark); }, 3000));
    // A count still at one means Start resumed the paused utterance instead of speaking it again.
    EXPECT_EQ(streamsStarted, 1);

    // Speaking: Start begins the script again.
    window->start_speech();
    // Start while speaking opens a second stream.
    ASSERT_TRUE(WaitFor([&] { return streamsStarted == 2; }, 3000));

    // Pause twice: the second resumes.
    Pause(*window);
    Pause(*window);
    EXPECT_FALSE(SpeechPaused);
    EXPECT_FALSE(window->Voice()->IsPaused());

    // Stop while paused: both flags end false and the next Start is heard.
    Pause(*window);
    window->stop_speech();
    EXPECT_FALSE(window->IsSpeaking());
    EXPECT_FALSE(SpeechPaused);
    // As with the pause, a stretch is recorded before the mark, so only sound after it counts.
    recorder_->record(400);
    mark = recorder_->position();
    recorder_->record(400);
    EXPECT_FALSE(HeardSince(mark)) << "stopped, yet sound went on";
    // A short script, so EndStream arrives within the wait below.
    SpeechText = "Heard again.";
    window->start_speech();
    mark = recorder_->position();
    EXPECT_TRUE(WaitFor([&] { return HeardSince(mark); }, 3000)) << "a Start after Stop stayed silent";
    EXPECT_TRUE(WaitFor([&] { return !window->IsSpeaking(); }, 10000)) << "EndStream clears Speaking";
}

TEST_F(AudioSettings, AStartTheVoiceRefusesLeavesSpeakingFalseAndThePauseAsItWas) {
    bool refusing = false;
    SpVoiceOptions options;
    options.audioOutputs = [this] { return QList<QAudioDevice>{sink_->device()}; };
    // The hook is consulted at Speak. It returns a failure only while refusing is true.
    options.refuseSpeak = [&]() -> std::optional<SpeechFailure> {
        if (!refusing)
            return std::nullopt;
        return SpeechFailure{SpeechErrorKind::InvalidArgument, QStringLiteral("refused")};
    };
    frmsettings window(nullptr, options);
    ASSERT_TRUE(window.ld_set());
    SpeechText = LongScript.toStdString();
    window.start_speech();
    ASSERT_TRUE(window.IsSpeaking());

    // Speaking, not paused: the restart is refused.
    refusing = true;
    // A refused restart still clears Speaking, and it leaves the pause flag false.
    window.start_speech();
    EXPECT_FALSE(window.IsSpeaking());
    EXPECT_FALSE(SpeechPaused);
    // Refusal is lifted for the stop, then turned back on for the next case.
    refusing = false;
    window.stop_speech();
    refusing = true;

    // Paused while idle: the Speak before the Resume is refused, and the pause stays.
    SpeechPaused = true;
    // With the flag set while idle, Start issues Speak before Resume. The Speak is refused, so the
    // pause flag stays true.
    window.start_speech();
    EXPECT_FALSE(window.IsSpeaking());
    EXPECT_TRUE(SpeechPaused);
    SpeechPaused = false;
    // A refusal shows no message.
    EXPECT_TRUE(log_->messages.empty()) << "nothing is shown";
}

TEST_F(AudioSettings, VisemesReachTheMouthAndAVoiceSwitchInTheScriptMovesTheVoiceList) {
    auto window = Make();
    ASSERT_TRUE(window->ld_set());
    // The index of the default voice, which the markup returns to after the French section.
    const int english = window->VoiceCB()->currentIndex();
    const int french = window->VoiceCB()->findText(QStringLiteral("French (France) - fr-fr"));
    ASSERT_GE(french, 0);
    std::vector<int> selections;
    // Every change of selection is recorded, in order.
    QObject::connect(window->VoiceCB(), &QComboBox::currentIndexChanged,
                     [&](int index) { selections.push_back(index); });

    // The voice tag switches to French in the middle of the utterance. The expected selections are
    // French and then back to the default voice.
    SpeechText = "Hello. <voice xml:lang=\"fr\">Bonjour.</voice> Goodbye.";
    window->start_speech();
    ASSERT_TRUE(WaitFor([&] { return !window->IsSpeaking(); }, 15000));
    EXPECT_EQ(selections, (std::vector<int>{french, english}));
    ASSERT_FALSE(mouths_.empty());
    // The last value the mouth received is 0.
    EXPECT_EQ(mouths_.back(), 0.0f) << "speech ends in silence";
    // At least one mouth value was non-zero, so the visemes reached it.
    EXPECT_TRUE(std::any_of(mouths_.begin(), mouths_.end(), [](float id) { return id != 0; }));

    // A voice the list does not name leaves the selection alone.
    SpObjectToken stranger;
    stranger.Id = QStringLiteral("x/none");
    stranger.Description = QStringLiteral("Nobody - xx");
    // A VoiceChange naming a token that is not in the list leaves the selection as it was.
    window->Voice_VoiceChange(1, 0, stranger);
    EXPECT_EQ(window->VoiceCB()->currentIndex(), english);
}

TEST_F(AudioSettings, WithoutAnAudioOutputTheListSaysSoAndTheMouthStillMoves) {
    // An empty output list, which is different from the nullopt default.
    auto window = Make(QList<QAudioDevice>{});
    ASSERT_TRUE(window->ld_set());
    ASSERT_EQ(window->AudioOutputCB()->count(), 1);
    // The list holds one placeholder entry and is disabled.
    EXPECT_EQ(window->AudioOutputCB()->itemText(0), QStringLiteral("No audio ouput object available"));
    EXPECT_FALSE(window->AudioOutputCB()->isEnabled());
    EXPECT_TRUE(log_->messages.empty()) << "the failed output step is silent";

    SpeechText = "Open wide.";
    // Speech still runs and still sends visemes when there is no audio output.
    window->start_speech();
    ASSERT_TRUE(WaitFor([&] { return !window->IsSpeaking(); }, 10000));
    EXPECT_TRUE(std::any_of(mouths_.begin(), mouths_.end(), [](float id) { return id != 0; }));
}

TEST_F(AudioSettings, OkAndTheCloseBoxHideTheWindowAndTheVoiceLivesOn) {
    auto window = Make();
    ASSERT_TRUE(window->ld_set());
    // A format choice is made first, so the test can check it survives hiding and showing the
    // window.
    window->FormatCB()->setCurrentIndex(3);
    window->show();
    // OK hides the window without destroying it.
    window->Command1()->click();
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_EQ(window->FormatCB()->currentIndex(), 3);
    // Either close() succeeds or the window ends up hidden; both are accepted.
    EXPECT_TRUE(window->close() || !window->isVisible());
    EXPECT_FALSE(window->isVisible());
    ASSERT_NE(window->Voice(), nullptr);

    SpeechText = "Still here.";
    // The voice still speaks into the sink after the window is closed.
    window->start_speech();
    const std::int64_t mark = recorder_->position();
    EXPECT_TRUE(WaitFor([&] { return HeardSince(mark); }, 3000));
}

} // namespace
} // namespace morvane
