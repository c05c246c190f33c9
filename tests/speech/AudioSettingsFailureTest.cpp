// A speech service that cannot start: the initialization message, then the end of the program. Alone in
// its program because the engine starts once per process.
#include "speech/frmsettings.h"
#include "support/GLTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AudioSettingsFailure, AnEngineThatCannotStartShowsTheInitializationMessageAndEndsTheProgram) {
    EnsureApplication();
    auto log = std::make_shared<MessageLog>();
    InstallMessageRecorder(log);
    QTemporaryDir empty;
    SpVoiceOptions options;
    options.engineDataPath = empty.path();
    frmsettings window(nullptr, options);

    EXPECT_FALSE(window.ld_set());
    ASSERT_EQ(log->messages.size(), 1u);
    const RecordedMessage& shown = log->messages.front();
    EXPECT_EQ(shown.caption, "ROREze");
    EXPECT_TRUE(shown.text.starts_with("Error in initialization: \r\n\r\n")) << shown.text;
    EXPECT_TRUE(shown.text.ends_with("\r\n\r\nShutting down.")) << shown.text;
    EXPECT_NE(shown.text.find("eSpeak NG"), std::string::npos) << "the reason is given: " << shown.text;
    EXPECT_EQ(log->programEnds, 1);
    EXPECT_EQ(window.Voice(), nullptr);
}

} // namespace
} // namespace morvane
