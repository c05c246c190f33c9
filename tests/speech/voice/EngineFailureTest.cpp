// A speech engine that cannot start (here: pointed at a folder without its data) is reported, so the
// program can show its initialization message, and every operation then fails instead of crashing.
#include "speech/voice/SpVoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(EngineFailure, IsReportedAndEveryOperationFails) {
    int argc = 1;
    char name[] = "voice-engine-failure";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // A data folder that exists but holds nothing (a missing folder makes the engine use the system's).
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("espeak-ng-data")));
    SpVoiceOptions options;
    options.engineDataPath = folder.path();
    options.audioOutputs = [] { return QList<QAudioDevice>(); };
    SpVoice voice(options);
    EXPECT_FALSE(voice.IsInitialized());
    EXPECT_TRUE(voice.InitializationError().contains(QStringLiteral("eSpeak NG")))
        << voice.InitializationError().toStdString();
    EXPECT_EQ(voice.GetVoices().Count(), 0);
    EXPECT_FALSE(voice.GetVoices().Item(0));

    const SpeechExpected<int> spoken =
        voice.Speak(QStringLiteral("Hello"), SVSFlagsAsync | SVSFPurgeBeforeSpeak);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.failure().kind, SpeechErrorKind::EngineUnavailable);
    EXPECT_FALSE(voice.Pause());
    EXPECT_FALSE(voice.Resume());
    EXPECT_FALSE(voice.SetVoice(SpObjectToken{QStringLiteral("gmw/en"), {}, {}, SpeechTokenCategory::Voice}));
    EXPECT_TRUE(voice.WaitUntilDone(100));
}

} // namespace
} // namespace morvane
