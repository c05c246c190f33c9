// What the settings file keeps from one run to the next, through the real file in a folder of the test's
// own: the options changed with the mouse in one run are there in the next, a save right after start-up
// gives the file back, and a file of any content still lets the program start.
#include "ShellTest.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/ViewFrame.h"
#include "avatar_view/frmspeech.h"
#include "panels/frmconfigure.h"
#include "panels/frmnewt.h"
#include "panels/frmtxt.h"
#include "shell/SettingsFile.h"
#include "speech/frmaud.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "speech/voice/SpVoice.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace morvane {
namespace {

// Runs the whole main window against a settings file in the test's own folder. It changes options
// with the mouse and keyboard, exits, clears the shared state with ResetToFirstStart, starts again
// and compares what the windows show. Look gathers every saved option from the panels, the audio
// settings window, the script editor and the shared globals into a Seen, whose defaulted equality
// compares two runs in one step. PressBar and WriteFile supply input: clicks at a twip position on
// a bar, and raw file content written before start-up. Further tests cover a save right after
// reading, saving from the close box while muted, a failed save and arbitrary file content.
class SettingsRestart : public ShellTest {
protected:
    // Keeps the current folder on the media folder for the whole test, so the real avatar loads on
    // each start.
    InMediaFolder media_;

    // Everything the file carries, as the windows show it.
    struct Seen {
        // The voice list index, the voice's rate and volume, and the format and output list
        // indexes.
        int voice, rate, volume, format, output;
        // Left positions of the speech panel's rate and volume thumbs.
        double rateThumb, volumeThumb;
        // The shared flags, whether the avatar view's movement timer runs, and whether the avatar
        // panel's two switches show the on picture.
        bool mouthClosed, showMovements, movementTimer, closedSwitchOn, showSwitchOn;
        std::string backdrop;
        // True when the second thumbnail's marker is shown and the first one's is not.
        bool secondBackdropMarked;
        int fontColour, backColour;
        bool fontColourMarked, backColourMarked;
        // Colours of the script editor's text and background, which the colour indexes should
        // produce.
        QColor scriptText, scriptBack;
        // The text panel's font box text and the script editor's font family.
        QString fontBox, family;
        int pointSize;
        bool bold;
        bool operator==(const Seen&) const = default;
    };

    static Seen Look(MDIForm1& form) {
        auto* speech = static_cast<frmaud*>(form.Panel(PanelKind::Speech));
        auto* avatar = static_cast<frmconfigure*>(form.Panel(PanelKind::Avatar));
        auto* text = static_cast<frmtxt*>(form.Panel(PanelKind::Text));
        auto* scene = static_cast<frmnewt*>(form.Panel(PanelKind::Scene));
        frmsettings* settings = form.AudioSettings();
        const QTextEdit* script = form.ScriptEditor()->Text1();
        // The values follow the field order of Seen, so a new field needs its value added here in
        // the same place.
        return {settings->VoiceCB()->currentIndex(),
                settings->Voice()->Rate(),
                settings->Voice()->Volume(),
                settings->FormatCB()->currentIndex(),
                settings->AudioOutputCB()->currentIndex(),
                speech->RateThumbLeft(),
                speech->VolumeThumbLeft(),
                MouthClosed,
                ShowMovements,
                form.AvatarView()->IsMovementTimerActive(),
                avatar->MouthClosedSwitch()->PictureName() == SwitchOn,
                avatar->MovementsSwitch()->PictureName() == SwitchOn,
                BackdropFile,
                scene->Marker(1)->isVisibleTo(scene) && !scene->Marker(0)->isVisibleTo(scene),
                FontColorIndex,
                BackColorIndex,
                text->IsMarked(text->TextColourBox(FontColorIndex)),
                text->IsMarked(text->BackColourBox(BackColorIndex)),
                script->palette().color(QPalette::Text),
                script->palette().color(QPalette::Base),
                text->Text1()->text(),
                script->font().family(),
                script->font().pointSize(),
                script->font().bold()};
    }

    static void PressBar(QWidget* bar, int twips) {
        // The twip position becomes a pixel x and is clicked halfway down the bar; where the bar
        // is pressed decides the step taken.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(TwipsToPixels(twips), bar->height() / 2));
    }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // A failed ASSERT here ends only this helper, not the test. The file is written and closed
        // when it goes out of scope.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(SettingsRestart, WhatTheUserChangedIsBackAfterExitAndAStartAgain) {
    Seen before;
    {
        MDIForm1 form;
        form.show();
        ASSERT_TRUE(Start(form));
        const Seen firstStart = Look(form);
        auto* speech = static_cast<frmaud*>(form.Panel(PanelKind::Speech));
        auto* avatar = static_cast<frmconfigure*>(form.Panel(PanelKind::Avatar));
        auto* text = static_cast<frmtxt*>(form.Panel(PanelKind::Text));
        auto* scene = static_cast<frmnewt*>(form.Panel(PanelKind::Scene));

        QComboBox* voices = form.AudioSettings()->VoiceCB();
        // At least two voices are needed, or Key_Down would leave the index unchanged.
        ASSERT_GT(voices->count(), 1);
        // The settings window is shown only while the key goes to its voice list.
        form.AudioSettings()->show();
        QTest::keyClick(voices, Qt::Key_Down);
        form.AudioSettings()->hide();
        PressBar(speech->picbar1(), 1700);  // rate step 23: +3
        PressBar(speech->picslide2(), 600); // volume step 8: 27
        // Picks the second backdrop, mv_bg1.x.
        QTest::mouseClick(scene->Thumbnail(1), Qt::LeftButton);
        QTest::mouseClick(avatar->MouthClosedSwitch(), Qt::LeftButton);
        QTest::mouseClick(avatar->MovementsSwitch(), Qt::LeftButton);
        QTest::mouseClick(text->TextColourBox(9), Qt::LeftButton);
        QTest::mouseClick(text->BackColourBox(2), Qt::LeftButton);
        // The font question is answered with Carlito at 14 points, bold, when the click on Image1
        // asks it.
        form.SetFontQuestion([](const QFont&) {
            QFont chosen(QStringLiteral("Carlito"), 14);
            chosen.setBold(true);
            return std::optional<QFont>(chosen);
        });
        QTest::mouseClick(text->Image1(), Qt::LeftButton);

        before = Look(form);
        // Every value moved away from the first start's, so a value that is not kept shows.
        EXPECT_NE(before.voice, firstStart.voice);
        EXPECT_EQ(before.rate, 3);
        EXPECT_EQ(before.volume, 27);
        EXPECT_NE(before.rateThumb, firstStart.rateThumb);
        EXPECT_NE(before.volumeThumb, firstStart.volumeThumb);
        EXPECT_TRUE(before.mouthClosed && before.showMovements && before.movementTimer);
        EXPECT_EQ(before.backdrop, "mv_bg1.x");
        EXPECT_TRUE(before.secondBackdropMarked);
        EXPECT_EQ(before.fontColour, 9);
        EXPECT_EQ(before.backColour, 2);
        EXPECT_EQ(before.fontBox, "Carlito");
        EXPECT_EQ(before.pointSize, 14);
        EXPECT_TRUE(before.bold);

        // Yes to the exit question, so the Exit menu item goes through and writes the file.
        form.SetExitQuestion([] { return true; });
        form.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
        EXPECT_TRUE(QFile::exists(SettingsPath()));
    }
    // Clears the shared globals, so the second run can only get the changed values from the file.
    ResetToFirstStart();

    MDIForm1 again;
    again.show();
    ASSERT_TRUE(Start(again));
    const Seen after = Look(again);
    // Every field of Seen must match, and the scene must still be ready once the backdrop has been
    // read from the file.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(again.AvatarView()->IsSceneReady());
}

TEST_F(SettingsRestart, ASaveRightAfterStartUpGivesTheSameFifteenValues) {
    // A file in the style of older writers: a space before non-negative numbers, one after every number.
    WriteFile(SettingsPath(), "  True  \r\n 2 \r\n-4 \r\n 1722.5 \r\n 1533 \r\n 64 \r\n 18 \r\n 0 \r\n"
                              "False\r\nmv_bg1.x\r\n 4 \r\n 11 \r\nLiberation Serif\r\n 9.75 \r\nTrue\r\n");
    // What the reader takes from this file, kept to compare against what the program saves.
    const SettingsValues written = ReadSettingsFile(SettingsPath());
    MDIForm1 form;
    ASSERT_TRUE(Start(form));
    EXPECT_TRUE(MouthClosed);
    EXPECT_EQ(form.ScriptEditor()->Text1()->font().pointSize(), 10) << "9.75 rounds to 10";
    EXPECT_TRUE(form.ScriptEditor()->Text1()->font().bold());
    // With the file gone, the save must write all fifteen lines itself for the checks below to
    // pass.
    ASSERT_TRUE(QFile::remove(SettingsPath()));
    ASSERT_TRUE(form.save_settings());

    SettingsValues saved = ReadSettingsFile(SettingsPath());
    EXPECT_EQ(saved.fontSize, 10.0) << "the font dialog holds the rounded size";
    saved.fontSize = written.fontSize;
    // The rate thumb is placed at a whole number of twips: 1533 stays 1533.
    EXPECT_EQ(saved.mouthClosed, written.mouthClosed);
    EXPECT_EQ(saved.voiceIndex, written.voiceIndex);
    EXPECT_EQ(saved.rate, written.rate);
    // 1722.5 comes back unchanged, so the volume thumb keeps its half twip.
    EXPECT_EQ(saved.volumeThumbLeft, written.volumeThumbLeft);
    EXPECT_EQ(saved.rateThumbLeft, written.rateThumbLeft);
    EXPECT_EQ(saved.volume, written.volume);
    EXPECT_EQ(saved.formatIndex, written.formatIndex);
    EXPECT_EQ(saved.outputIndex, written.outputIndex);
    EXPECT_EQ(saved.showMovements, std::optional<bool>()) << "False is read as no change, written as False";
    EXPECT_EQ(saved.backdropFile, written.backdropFile);
    EXPECT_EQ(saved.fontColorIndex, written.fontColorIndex);
    EXPECT_EQ(saved.backColorIndex, written.backColorIndex);
    EXPECT_EQ(saved.fontName, written.fontName);
    EXPECT_EQ(saved.fontBold, written.fontBold);
}

TEST_F(SettingsRestart, TheCloseBoxSavesTooAndAMutedVoiceIsSavedSilent) {
    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    auto* speech = static_cast<frmaud*>(form.Panel(PanelKind::Speech));
    // Moves the volume away from its starting value, so a saved 0 can only come from the mute.
    PressBar(speech->picslide2(), 600);
    const double thumb = speech->VolumeThumbLeft();
    QTest::mouseClick(form.AvatarViewFrame()->SpeakerSwitch(), Qt::LeftButton);
    ASSERT_FALSE(SpeakerOn);
    // Closing the window writes the settings file without the Exit menu item.
    form.close();
    const SettingsValues saved = ReadSettingsFile(SettingsPath());
    // The voice is muted, so the saved volume is 0.
    EXPECT_EQ(saved.volume, 0.0);
    EXPECT_EQ(saved.volumeThumbLeft, thumb) << "muting leaves the thumb where it was";
}

TEST_F(SettingsRestart, ASaveThatFailsSaysSoAndNamesTheFile) {
    MDIForm1 form;
    ASSERT_TRUE(Start(form));
    const QString unwritable = settingsFolder_.filePath(QStringLiteral("no such folder/mvst.ini"));
    // Points the form at a file in a folder that does not exist.
    form.SetSettingsFile(unwritable);
    EXPECT_FALSE(form.save_settings());
    // The failure is logged once with the path in its text, and no file appears.
    ASSERT_EQ(log_->messages.size(), 1u);
    EXPECT_NE(log_->messages[0].text.find(unwritable.toStdString()), std::string::npos)
        << log_->messages[0].text;
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST_F(SettingsRestart, AFileOfAnyContentStillStartsTheProgram) {
    QByteArray noise;
    // 4096 bytes from a fixed formula, the same on every run.
    for (int i = 0; i < 4096; ++i)
        noise.append(static_cast<char>((i * 131 + 7) % 256));
    // Indexes outside the palette (-3, 16) change nothing; noise reads as 0 where a number is due.
    const struct {
        QByteArray content;
        int fontColour, backColour;
    } files[] = {
        {noise, 0, 0},
        {"True\r\n99999999999999999999\r\n-1e308\r\n", 0, 15},
        {"\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n../../etc/passwd\r\n-3\r\n16\r\n\r\n-12\r\nfalse\r\n", 0, 15}};
    for (const auto& file : files) {
        // The first 20 bytes in hex tell the cases apart in a failure message.
        SCOPED_TRACE(file.content.left(20).toHex().toStdString());
        // Each case starts from the first-start state, so an earlier case's values do not carry
        // over.
        ResetToFirstStart();
        WriteFile(SettingsPath(), file.content);
        MDIForm1 form;
        ASSERT_TRUE(Start(form));
        EXPECT_TRUE(form.AvatarView()->IsSceneReady());
        EXPECT_EQ(FontColorIndex, file.fontColour);
        EXPECT_EQ(BackColorIndex, file.backColour);
        EXPECT_GT(form.ScriptEditor()->Text1()->font().pointSize(), 0);
        // Releases the rig before the next case builds another.
        form.AvatarView()->Cleanup();
    }
}

} // namespace
} // namespace morvane
