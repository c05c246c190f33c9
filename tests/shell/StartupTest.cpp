// Start-up of the main window: the camera's eight steps in, the voice made ready, the View menu's Rotate
// check mark, the exit question, the end of the program when there is no 3D device, and a script spoken
// from the Talk menu with the mouth following it.
#include "avatar_view/AvatarState.h"
#include "avatar_view/ViewFrame.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceFaults.h"
#include "panels/frmcamera.h"
#include "panels/frmnewt.h"
#include "shell/MDIForm1.h"
#include "ShellTest.h"
#include "shell/ShellState.h"
#include "shell/frmcount.h"
#include "speech/frmaud.h"
#include "speech/frmplay.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "speech/voice/SpVoice.h"
#include "support/GLTestSupport.h"
#include "support/MonitorRecorder.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include <QSlider>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <set>

namespace morvane {
namespace {

// Drives the main window through start-up and its menus, with ShellTest giving each test fresh
// shared state and its own settings file. Start builds the scene and the voice. The tests then
// watch frames through the avatar view's frame observer and its framePresented signal, trigger
// menu actions and panel buttons, and read shared globals such as CameraZ, Talking and Device3D.
// Speech runs either with the real voice into a private audio sink or through SetSpeechCommands,
// which replaces the three talk commands. Exit paths run the application's own event loop through
// RunUntilTheProgramEnds, which ends with 99 if nothing else stops it.
class Startup : public ShellTest {};

TEST_F(Startup, MovesTheCameraInToFourteenAndDrawsEachStep) {
    MDIForm1 form;
    form.show();
    // Every frame with the camera it was drawn with; paints may add frames at -22 and -14, never between.
    // (Until the first step, the default scene's own view is in place.)
    std::vector<float> cameraOfFrames;
    // Runs on each drawn frame and records its CameraZ. Once the camera has left -22, the view
    // transform must be the look-at from the camera position to the origin.
    form.AvatarView()->SetFrameObserver([&] {
        Matrix4 view;
        Device3D->GetTransform(d3d::D3DTS_VIEW, view);
        if (CameraZ != -22.0f) {
            EXPECT_EQ(view, MatrixLookAtLH({CameraX, CameraY, CameraZ}, {0, 0, 0}, {0, 1, 0})) << CameraZ;
        }
        cameraOfFrames.push_back(CameraZ);
    });
    bool started = false;
    // The callback runs when start-up has finished, and started proves it was called.
    ASSERT_TRUE(Start(form, [&] { started = true; }));
    // Removed before the checks, so later frames stop adding to the list the lambda holds by
    // reference.
    form.AvatarView()->SetFrameObserver(nullptr);
    EXPECT_TRUE(started);
    EXPECT_EQ(form.windowTitle(), "Morvane");
    EXPECT_EQ(CameraZ, -14.0f);
    EXPECT_EQ(CurrentMode, "studio");
    EXPECT_TRUE(LeftColumnOpen);
    EXPECT_TRUE(SpeakerOn);
    EXPECT_FALSE(Talking);
    EXPECT_TRUE(form.AvatarView()->IsSceneReady());

    ASSERT_FALSE(cameraOfFrames.empty());
    EXPECT_EQ(cameraOfFrames.front(), -22.0f) << "the rig's first frame, before the camera moves";
    // Every frame before the first one at -21 must still be at -22.
    const auto firstStep = std::find(cameraOfFrames.begin(), cameraOfFrames.end(), -21.0f);
    ASSERT_NE(firstStep, cameraOfFrames.end());
    EXPECT_TRUE(std::all_of(cameraOfFrames.begin(), firstStep, [](float z) { return z == -22.0f; }));
    // min keeps the copy inside the list when fewer than eight frames follow, so a short run fails
    // the comparison instead of reading past the end.
    const std::vector<float> steps(firstStep,
                                   firstStep + std::min<std::ptrdiff_t>(8, cameraOfFrames.end() - firstStep));
    EXPECT_EQ(steps, (std::vector<float>{-21, -20, -19, -18, -17, -16, -15, -14})) << "one frame per step";
    // After the eight steps, every further frame is drawn at -14.
    EXPECT_TRUE(std::all_of(firstStep + 8, cameraOfFrames.end(), [](float z) { return z == -14.0f; }));

    ASSERT_NE(form.AudioSettings()->Voice(), nullptr);
    EXPECT_FALSE(form.AudioSettings()->isVisible());
    // A start-up that went well logs no message.
    EXPECT_TRUE(log_->messages.empty());

    // The mnuaduio action brings up the audio settings window, which is hidden after start-up.
    form.findChild<QAction*>(QStringLiteral("mnuaduio"))->trigger();
    EXPECT_TRUE(form.AudioSettings()->isVisible());
}

TEST_F(Startup, AScriptStartedFromTheTalkMenuIsHeardAndTheMouthFollowsIt) {
    QString whyNot;
    // Without a private audio sink the test is skipped, and the reason is given.
    std::optional<test::PrivateSink> sink = test::PrivateSink::Create(&whyNot);
    if (!sink)
        GTEST_SKIP() << whyNot.toStdString();
    test::MonitorRecorder recorder(sink->name());
    ASSERT_TRUE(recorder.start(&whyNot)) << whyNot.toStdString();
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    // The output list index is set to the sink's position among the outputs before start-up, so
    // the voice speaks into what the recorder hears. -1 means the sink was not listed.
    SavedOutputIndex = -1;
    for (int index = 0; index < outputs.size(); ++index)
        if (outputs[index].id() == sink->device().id())
            SavedOutputIndex = index;
    ASSERT_GE(SavedOutputIndex, 0);

    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    // Start-up has already read the index, so the shared value goes back to its default.
    SavedOutputIndex = DefaultOutputIndex;
    std::set<std::string> mouthsShown;
    // Each presented frame adds the mouth shown at that moment, and the set keeps only distinct
    // mouths.
    QObject::connect(form.AvatarView(), &frmspeech::framePresented,
                     [&] { mouthsShown.insert(CurrentMouth); });
    // Drops whatever was recorded during start-up.
    recorder.clear();

    form.ScriptEditor()->Text1()->setPlainText(QStringLiteral("Open the window, and look at the sea."));
    form.mnuauto_Click();
    EXPECT_TRUE(form.AudioSettings()->IsSpeaking());
    QElapsedTimer waited;
    waited.start();
    // Records in 10 ms pieces while the voice speaks, for at most 15 seconds.
    while (form.AudioSettings()->IsSpeaking() && waited.elapsed() < 15000)
        recorder.record(10);
    EXPECT_FALSE(form.AudioSettings()->IsSpeaking());
    // More than a second of sound and at least six different mouths show that the voice and the
    // mouth went together.
    EXPECT_GT(test::SoundMeasure::Of(recorder.samples()).soundSeconds(), 1.0);
    EXPECT_GE(mouthsShown.size(), 6u) << "the mouth followed the voice";
    form.mnuStop_Click();
    // Stop leaves Talking on, so the shared flag is cleared by hand.
    Talking = false;
}

TEST_F(Startup, RotateFlipsTheModeAndCarriesTheCheckMark) {
    MDIForm1 form;
    ASSERT_TRUE(Start(form));
    form.RotateAction()->trigger();
    EXPECT_TRUE(RotateMode);
    EXPECT_TRUE(form.RotateAction()->isChecked());
    form.RotateAction()->trigger();
    EXPECT_FALSE(RotateMode);
    EXPECT_FALSE(form.RotateAction()->isChecked());
}

TEST_F(Startup, ThePanelsReachTheViewTheMenuAndTheRig) {
    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    auto* camera = static_cast<frmcamera*>(form.Panel(PanelKind::View));
    camera->imgdec_Click();
    // The rotate button in the camera panel and the Rotate menu item share the mode and the check
    // mark.
    QTest::mouseClick(camera->Button("Image6"), Qt::LeftButton);
    EXPECT_TRUE(RotateMode);
    EXPECT_TRUE(form.RotateAction()->isChecked()) << "the button and the menu item agree";
    form.RotateAction()->trigger();
    EXPECT_FALSE(RotateMode);
    const int drawn = form.AvatarView()->FramesDrawn();
    // Ten clicks on Picture2 move the camera from -14 to -4, one unit and one drawn frame per
    // click.
    for (int step = 0; step < 10; ++step)
        QTest::mouseClick(camera->Button("Picture2"), Qt::LeftButton);
    EXPECT_EQ(CameraZ, -4.0f);
    EXPECT_EQ(form.AvatarView()->FramesDrawn(), drawn + 10);

    auto* scene = static_cast<frmnewt*>(form.Panel(PanelKind::Scene));
    EXPECT_TRUE(scene->Marker(0)->isVisibleTo(scene));
    // The old backdrop frame is kept to show that a new one was built rather than the same one
    // reused.
    const std::shared_ptr<CD3DFrame> oldBackdrop = form.AvatarView()->BackdropFrameOf();
    scene->imgdec_Click();
    QTest::mouseClick(scene->Thumbnail(1), Qt::LeftButton);
    EXPECT_EQ(BackdropFile, "mv_bg1.x");
    EXPECT_TRUE(form.AvatarView()->IsSceneReady());
    ASSERT_NE(form.AvatarView()->BackdropFrameOf(), nullptr);
    EXPECT_NE(form.AvatarView()->BackdropFrameOf(), oldBackdrop) << "the rig was built again";
}

TEST_F(Startup, MuteChangeVolumeUnmuteRestoresTheVolumeAndTheThumb) {
    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    auto* speech = static_cast<frmaud*>(form.Panel(PanelKind::Speech));
    SpVoice* voice = form.AudioSettings()->Voice();
    speech->VolumePress(Qt::LeftButton, 600); // step 8: 27
    ASSERT_EQ(voice->Volume(), 27);
    const double thumb = speech->VolumeThumbLeft();
    ViewFrame* frame = form.AvatarViewFrame();
    // Muting sets the voice volume to 0 but leaves the thumb where it is.
    QTest::mouseClick(frame->SpeakerSwitch(), Qt::LeftButton);
    EXPECT_FALSE(SpeakerOn);
    EXPECT_EQ(voice->Volume(), 0);
    EXPECT_EQ(speech->VolumeThumbLeft(), thumb) << "muting leaves the thumb";
    // A volume change while muted reaches the voice, yet unmuting restores 27, the volume from
    // before the mute.
    speech->VolumePress(Qt::LeftButton, 1500);
    EXPECT_NE(voice->Volume(), 0);
    QTest::mouseClick(frame->SpeakerSwitch(), Qt::LeftButton);
    EXPECT_TRUE(SpeakerOn);
    EXPECT_EQ(voice->Volume(), 27);
    EXPECT_EQ(form.AudioSettings()->VolumeSldr()->value(), 27);
    EXPECT_EQ(speech->VolumeThumbLeft(), thumb);
    EXPECT_EQ(frame->SpeakerSwitch()->PictureName(), "speaker_on");
}

TEST_F(Startup, CleanupReleasesTheRig) {
    MDIForm1 form;
    ASSERT_TRUE(Start(form));
    // A weak pointer observes the head frame without keeping it alive, so its expiry shows that
    // Cleanup let it go.
    std::weak_ptr<CD3DFrame> head = form.AvatarView()->HeadFrameOf();
    ASSERT_FALSE(head.expired());
    form.AvatarView()->Cleanup();
    EXPECT_TRUE(head.expired());
    EXPECT_EQ(form.AvatarView()->SceneRootFrame(), nullptr);
}

TEST_F(Startup, AnsweringNoToTheExitQuestionChangesNothing) {
    MDIForm1 form;
    ASSERT_TRUE(Start(form));
    int asked = 0;
    // Counts how often the question is asked and answers No.
    form.SetExitQuestion([&] {
        ++asked;
        return false;
    });
    form.mnuExit_Click();
    EXPECT_EQ(asked, 1);
    // The 3D device still exists, so nothing was released.
    EXPECT_NE(Device3D, nullptr);
}

// Runs the program's own event loop until something ends it (or a time limit does, with 99).
int RunUntilTheProgramEnds(const std::function<void()>& first) {
    // first runs once the event loop has started.
    QTimer::singleShot(0, qApp, first);
    QTimer limit;
    limit.setSingleShot(true);
    // If the program has not ended after 15 seconds, the loop ends with 99 so the test cannot
    // hang.
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    limit.start(15000);
    // Returns the code the loop ended with.
    return QCoreApplication::exec();
}

TEST_F(Startup, ExitAnsweredYesStopsTheTalkReleasesTheSceneAndEndsTheProgram) {
    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    // Three commands that do nothing, so the talk starts without a real voice.
    form.SetSpeechCommands({[] {}, [] {}, [] {}});
    form.ScriptEditor()->Text1()->setPlainText(QStringLiteral("Hello there"));
    form.mnuauto_Click();
    ASSERT_TRUE(Talking);
    ASSERT_TRUE(form.IsElapsedTimerRunning());

    // The real question box, answered with a click on Yes.
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QTimer answer;
    // Polls every 20 ms until a modal message box is up, then stops the timer so the box is read
    // and answered only once.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    answer.start(20);
    // 0 means the program ended on its own, not through the 99 time limit.
    EXPECT_EQ(RunUntilTheProgramEnds([&] { form.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger(); }),
              0);
    EXPECT_EQ(text, "Exit Morvane ?");
    EXPECT_EQ(title, "Message from Morvane");
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    // Exit stopped the talk and the elapsed timer and released the device.
    EXPECT_FALSE(Talking);
    EXPECT_FALSE(form.IsElapsedTimerRunning());
    EXPECT_EQ(Device3D, nullptr) << "the scene is released";
}

TEST_F(Startup, TheMainWindowsCloseBoxEndsTheProgramAtOnceWithoutTheQuestion) {
    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    int asked = 0;
    form.SetExitQuestion([&] {
        ++asked;
        return true;
    });
    // As the window system asks: a close request on the window itself.
    EXPECT_EQ(RunUntilTheProgramEnds([&] { form.windowHandle()->close(); }), 0);
    // The close box never asks the exit question.
    EXPECT_EQ(asked, 0);
}

TEST_F(Startup, TalkCommandsDriveTheVoiceTheStatusAndTheElapsedTime) {
    MDIForm1 form;
    std::vector<std::string> calls;
    // Each talk command records itself; pause and resume are one command, told apart by
    // SpeechPaused.
    form.SetSpeechCommands({[&] { calls.push_back("start " + SpeechText); },
                            [&] { calls.push_back(SpeechPaused ? "resume" : "pause"); },
                            [&] { calls.push_back("stop"); }});
    form.mnuauto_Click(); // an empty script: nothing
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(Talking);

    form.ScriptEditor()->Text1()->setPlainText(QStringLiteral("Hello there"));
    // A tick before the talk shows that starting the talk resets the elapsed time to 0:0:0.
    form.ElapsedTime()->Tick();
    form.mnuauto_Click();
    EXPECT_TRUE(Talking);
    EXPECT_TRUE(form.IsElapsedTimerRunning());
    EXPECT_EQ(form.ElapsedTime()->Text(), "0:0:0");
    EXPECT_TRUE(form.ScriptEditor()->isHidden());
    EXPECT_EQ(form.TalkBar()->Status(), TalkStatus::Talking);

    form.mnuPause_Click();
    EXPECT_TRUE(SpeechPaused);
    EXPECT_FALSE(form.IsElapsedTimerRunning());
    EXPECT_EQ(form.TalkBar()->Status(), TalkStatus::Paused);
    form.mnuPause_Click();
    EXPECT_FALSE(SpeechPaused);
    EXPECT_TRUE(form.IsElapsedTimerRunning());
    EXPECT_EQ(form.TalkBar()->Status(), TalkStatus::Talking) << "a second Pause goes back to talking";

    form.mnuStop_Click();
    EXPECT_FALSE(form.IsElapsedTimerRunning());
    EXPECT_EQ(form.TalkBar()->Status(), TalkStatus::Stopped);
    EXPECT_TRUE(Talking); // Stop leaves the talk on and the editor hidden
    EXPECT_EQ(calls, (std::vector<std::string>{"start Hello there", "pause", "resume", "stop"}));
    // The shared flags are cleared by hand, because Stop leaves Talking on.
    SpeechPaused = false;
    Talking = false;
}

TEST_F(Startup, ElapsedTimeReadsHoursMinutesSecondsWithoutLeadingZeros) {
    frmcount count;
    count.ResetCounters();
    // 3725 ticks are 3600 + 120 + 5 seconds: 1 hour, 2 minutes and 5 seconds.
    for (int i = 0; i < 3725; ++i)
        count.Tick();
    EXPECT_EQ(count.Text(), "1:2:5");
}

TEST_F(Startup, WithoutAHardwareDeviceTheProgramEndsWithItsMessage) {
    // No hardware device may be created, so start-up must fail.
    InjectedDeviceFaults().hardwareCreationsAllowed = 0;
    MDIForm1 form;
    EXPECT_FALSE(Start(form));
    const std::vector<RecordedMessage> expected = {
        {"Morvane is Exiting, Unable to initialize 3D device!", "", MessageIcon::None}};
    // Exactly one message, with no title and no icon, and a single end of the program.
    EXPECT_EQ(log_->messages, expected);
    EXPECT_EQ(log_->programEnds, 1);
}

} // namespace
} // namespace morvane
