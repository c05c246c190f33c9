// The script editor and the talk bar: the script's limit, the clipboard buttons, alignment, the speech
// commands with the busy mark, and the talk bar's hover looks and status picture.
#include "speech/frmplay.h"
#include "speech/frmtalk.h"
#include "support/GLTestSupport.h"
#include "widgets/PictureButton.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QClipboard>
#include <QTextEdit>

namespace morvane {
namespace {

class TalkWindows : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SpeechText.clear();
        SpeechPaused = false;
    }
    void Select(frmtalk& talk, int from, int to) {
        QTextCursor cursor = talk.Text1()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        talk.Text1()->setTextCursor(cursor);
    }
};

TEST_F(TalkWindows, ScriptStopsAt2024Characters) {
    frmtalk talk({});
    talk.Text1()->insertPlainText(QString(2000, 'a'));
    talk.Text1()->insertPlainText(QString(100, 'b'));
    EXPECT_EQ(talk.Script().size(), frmtalk::MaxScriptLength);
    EXPECT_TRUE(talk.Script().startsWith(QString(2000, 'a')));
}

TEST_F(TalkWindows, ClipboardButtonsPutPlainTextAndEmptyTheClipboardFirst) {
    frmtalk talk({});
    talk.Text1()->setPlainText(QStringLiteral("Hello wide world"));
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("old"));
    Select(talk, 3, 3);
    talk.CutClicked(); // nothing selected
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(talk.Script(), "Hello wide world");

    Select(talk, 6, 11);
    talk.CopyClicked();
    EXPECT_EQ(clipboard->text(), "wide ");
    talk.CutClicked();
    EXPECT_EQ(talk.Script(), "Hello world");
    Select(talk, 0, 5);
    talk.PasteClicked();
    EXPECT_EQ(talk.Script(), "wide  world");
}

TEST_F(TalkWindows, AlignmentAppliesToTheWholeTextAndMarksItsButton) {
    frmtalk talk({});
    const struct {
        frmtalk::Alignment alignment;
        const char* selected;
        Qt::Alignment flags;
    } cases[] = {{frmtalk::AlignCentre, "pic_middle", Qt::AlignHCenter},
                 {frmtalk::AlignRight, "pic_right", Qt::AlignRight},
                 {frmtalk::AlignLeft, "pic_left", Qt::AlignLeft}};
    for (const auto& c : cases) {
        talk.Align(c.alignment);
        EXPECT_EQ(talk.TextAlignment(), c.alignment);
        EXPECT_EQ(talk.Text1()->document()->defaultTextOption().alignment(), c.flags);
        for (const char* name : {"pic_left", "pic_middle", "pic_right"})
            EXPECT_EQ(talk.Button(name)->Look() == PictureLook::Selected, std::string(name) == c.selected)
                << name;
    }
}

TEST_F(TalkWindows, StartAndStopHandTheScriptToTheVoiceBehindTheBusyMark) {
    std::vector<std::string> calls;
    frmtalk* talkPointer = nullptr;
    bool busyDuringCall = false;
    SpeechCommands commands{[&] {
                                calls.push_back("start " + SpeechText);
                                busyDuringCall = talkPointer->IsBusyMarkShown();
                            },
                            [&] { calls.push_back("pause"); },
                            [&] { calls.push_back("stop " + SpeechText); }};
    frmtalk talk(commands);
    talkPointer = &talk;
    talk.Text1()->setPlainText(QStringLiteral("Good morning"));
    talk.StartClicked();
    EXPECT_TRUE(busyDuringCall);
    EXPECT_FALSE(talk.IsBusyMarkShown());
    talk.PauseClicked();
    EXPECT_TRUE(SpeechPaused);
    talk.PauseClicked();
    EXPECT_FALSE(SpeechPaused);
    talk.Text1()->clear();
    talk.StopClicked();
    talk.StartClicked(); // an empty script still goes to the voice
    EXPECT_EQ(calls, (std::vector<std::string>{"start Good morning", "pause", "pause", "stop ", "start "}));
}

TEST_F(TalkWindows, TextBoxFollowsTheEditorsWidthOnly) {
    frmtalk talk({});
    talk.show();
    const int height = talk.Text1()->height();
    talk.resize(400, 300);
    ProcessEvents(50);
    EXPECT_EQ(talk.Text1()->width(), 400 - TwipsToPixels(60));
    EXPECT_EQ(talk.Text1()->height(), height);
}

TEST_F(TalkWindows, TalkBarButtonsLightUpAndRunTheTalkCommands) {
    std::vector<std::string> calls;
    frmplay bar({[&] { calls.push_back("start"); }, [&] { calls.push_back("pause"); },
                 [&] { calls.push_back("stop"); }});
    emit bar.StartButton()->hovered();
    emit bar.StopButton()->hovered();
    EXPECT_TRUE(bar.HoverFlag());
    EXPECT_EQ(bar.StartButton()->Look(), PictureLook::Highlighted);
    EXPECT_EQ(bar.StopButton()->Look(), PictureLook::Highlighted);
    EXPECT_EQ(bar.PauseButton()->Look(), PictureLook::Normal);
    bar.StripHovered();
    for (PictureButton* button : {bar.StartButton(), bar.PauseButton(), bar.StopButton()})
        EXPECT_EQ(button->Look(), PictureLook::Normal);

    emit bar.StartButton()->clicked();
    emit bar.PauseButton()->clicked();
    emit bar.StopButton()->clicked();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "pause", "stop"}));

    for (TalkStatus status : {TalkStatus::Talking, TalkStatus::Paused, TalkStatus::Stopped}) {
        bar.SetStatus(status);
        EXPECT_EQ(bar.Status(), status);
    }
    EXPECT_NE(StatusPictureName(TalkStatus::Talking), StatusPictureName(TalkStatus::Paused));
    EXPECT_FALSE(Picture(StatusPictureName(TalkStatus::Talking), PictureLook::Normal, {65, 32}).isNull());
}

} // namespace
} // namespace morvane
