// The script editor and the talk bar: the script's limit, the clipboard buttons, alignment, the speech
// commands with the busy mark, and the talk bar's hover looks and status picture.
#include "speech/frmplay.h"
#include "speech/frmtalk.h"
#include "support/GLTestSupport.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextEdit>

#include <functional>

namespace morvane {
namespace {

// Clears SpeechText and SpeechPaused, which the talk window's commands read and write.
class TalkWindows : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SpeechText.clear();
        SpeechPaused = false;
    }
    // Sets the anchor at `from` and the cursor position at `to`. Equal values give a bare cursor
    // with no selection.
    void Select(frmtalk& talk, int from, int to) {
        QTextCursor cursor = talk.Text1()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        talk.Text1()->setTextCursor(cursor);
    }
};

// The limit refuses what does not fit, wherever the cursor is: typing and pasting insert only what fits,
// at the cursor, nothing already in the script is lost, and undo takes the insertion back.
TEST_F(TalkWindows, TheScriptsLimitRefusesWhatDoesNotFitAndNeverDeletes) {
    // Built with empty speech commands.
    frmtalk talk({});
    talk.show();
    LimitedTextEdit* box = talk.Text1();
    QApplication::clipboard()->setText(QStringLiteral("0123456789"));
    // Builds a script of 1000 'a' characters followed by 'z' characters, so position 1000 sits on
    // the boundary between them. It requires a length of at least 1000.
    auto script = [](int length) { return QString(1000, 'a') + QString(length - 1000, 'z'); };
    // Returns a deferred action that types the given keys into the box when called.
    auto type = [box](const char* keys) {
        return [box, keys] { QTest::keyClicks(box, QString::fromUtf8(keys)); };
    };
    // The expected results put the room at 2024 characters. For example, 2022 + 2 fills it, 2020 +
    // 4 fills it, and 2020 - 3 + 7 fills it.
    const struct Case {
        const char* what;
        int length, from, to; // the script's length, and the selection (the cursor when empty)
        std::function<void()> insert;
        QString inserted;
    } cases[] = {
        {"typing at the start, two short", 2022, 0, 0, type("XYZ"), "XY"},
        {"typing in the middle, two short", 2022, 1000, 1000, type("mno"), "mn"},
        {"typing at the start of a full script", 2024, 0, 0, type("XY"), ""},
        {"typing in the middle of a full script", 2024, 1000, 1000, type("XY"), ""},
        {"Enter in a full script", 2024, 1000, 1000, [box] { QTest::keyClick(box, Qt::Key_Return); }, ""},
        {"typing over a selection", 2024, 10, 12, type("QRS"), "QR"},
        {"a paste larger than the room", 2020, 500, 500,
         [box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }, "0123"},
        {"the paste button over a selection", 2020, 500, 503,
         [&talk] { QTest::mouseClick(talk.Button(QStringLiteral("Pic_paste")), Qt::LeftButton); }, "0123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = script(c.length);
        box->setPlainText(before); // a fresh undo history
        box->setFocus();
        Select(talk, c.from, c.to);
        c.insert();
        // The expected script is the old one with the selection replaced by what fitted.
        QString expected = before;
        expected.replace(c.from, c.to - c.from, c.inserted);
        EXPECT_EQ(talk.Script(), expected);
        EXPECT_LE(talk.Script().size(), frmtalk::MaxScriptLength);

        // Undo is repeated up to ten times while it is available, so an insertion recorded as
        // several undo steps is taken back completely.
        for (int undo = 0; undo < 10 && box->document()->isUndoAvailable(); ++undo)
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(talk.Script(), before) << "undo took the insertion back";
    }
}

TEST_F(TalkWindows, ClipboardButtonsPutPlainTextAndEmptyTheClipboardFirst) {
    frmtalk talk({});
    talk.Text1()->setPlainText(QStringLiteral("Hello wide world"));
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("old"));
    // Cutting with nothing selected still empties the clipboard, so "old" is gone.
    Select(talk, 3, 3);
    talk.CutClicked(); // nothing selected
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(talk.Script(), "Hello wide world");

    // Positions 6 to 11 select "wide ".
    Select(talk, 6, 11);
    talk.CopyClicked();
    EXPECT_EQ(clipboard->text(), "wide ");
    talk.CutClicked();
    EXPECT_EQ(talk.Script(), "Hello world");
    // Pasting "wide " over "Hello" leaves the space that was already there, giving two spaces.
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
    // Each alignment applies to the document's default option, and exactly one of the three
    // buttons shows Selected.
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
    // Set after construction, because the start command has to reach a window that does not exist
    // yet when the commands are built.
    frmtalk* talkPointer = nullptr;
    bool busyDuringCall = false;
    SpeechCommands commands{[&] {
                                calls.push_back("start " + SpeechText);
                                // Records whether the busy mark was shown while the start command
                                // was running.
                                busyDuringCall = talkPointer->IsBusyMarkShown();
                            },
                            [&] { calls.push_back("pause"); },
                            [&] { calls.push_back("stop " + SpeechText); }};
    frmtalk talk(commands);
    talkPointer = &talk;
    talk.Text1()->setPlainText(QStringLiteral("Good morning"));
    talk.StartClicked();
    EXPECT_TRUE(busyDuringCall);
    // The mark is gone once StartClicked returns.
    EXPECT_FALSE(talk.IsBusyMarkShown());
    // Each press of Pause flips SpeechPaused.
    talk.PauseClicked();
    EXPECT_TRUE(SpeechPaused);
    talk.PauseClicked();
    EXPECT_FALSE(SpeechPaused);
    talk.Text1()->clear();
    talk.StopClicked();
    talk.StartClicked(); // an empty script still goes to the voice
    // The commands see SpeechText as it is when each one runs, so it is empty for the stop and for
    // the last start.
    EXPECT_EQ(calls, (std::vector<std::string>{"start Good morning", "pause", "pause", "stop ", "start "}));
}

TEST_F(TalkWindows, TextBoxFollowsTheEditorsWidthOnly) {
    frmtalk talk({});
    talk.show();
    const int height = talk.Text1()->height();
    talk.resize(400, 300);
    // Lets the resize be laid out before the sizes are read.
    ProcessEvents(50);
    // The text box is as wide as the window minus 60 twips, and its height stays the same.
    EXPECT_EQ(talk.Text1()->width(), 400 - TwipsToPixels(60));
    EXPECT_EQ(talk.Text1()->height(), height);
}

// Real pointer moves: over a button it lights up (and the strip under it must not undo that); over the
// strip outside the buttons all three go back to normal.
TEST_F(TalkWindows, TalkBarButtonsLightUpUnderThePointerAndRunTheTalkCommands) {
    std::vector<std::string> calls;
    frmplay bar({[&] { calls.push_back("start"); }, [&] { calls.push_back("pause"); },
                 [&] { calls.push_back("stop"); }});
    bar.show();
    // The bar has to be on screen before real pointer moves can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Looks are listed in the order Stop, Pause, Start.
    auto looks = [&] {
        return std::vector<PictureLook>{bar.StopButton()->Look(), bar.PauseButton()->Look(),
                                        bar.StartButton()->Look()};
    };
    // The pointer is moved on the X server; its motion comes back as events, which are let run.
    auto moveTo = [](QWidget* widget, QPoint position) {
        QTest::mouseMove(widget, position);
        ProcessEvents(100);
    };
    using enum PictureLook;
    moveTo(&bar, QPoint(2, bar.height() / 2)); // the strip, before any hover: nothing to undo
    EXPECT_FALSE(bar.HoverFlag());
    moveTo(bar.StartButton(), bar.StartButton()->rect().center());
    EXPECT_TRUE(bar.HoverFlag());
    EXPECT_EQ(looks(), (std::vector<PictureLook>{Normal, Normal, Highlighted}));
    EXPECT_EQ(bar.StartButton()->PictureName(), QStringLiteral("start"));
    moveTo(bar.StartButton(), bar.StartButton()->rect().center() + QPoint(3, 1));
    EXPECT_EQ(looks(), (std::vector<PictureLook>{Normal, Normal, Highlighted}))
        << "a second move keeps it lit";
    moveTo(bar.PauseButton(), bar.PauseButton()->rect().center());
    EXPECT_EQ(bar.PauseButton()->Look(), Highlighted);
    moveTo(bar.StopButton(), bar.StopButton()->rect().center());
    EXPECT_EQ(bar.StopButton()->Look(), Highlighted);
    moveTo(&bar, QPoint(bar.width() - 2, bar.height() / 2));
    // Moving onto the strip away from the buttons sets all three back to normal.
    EXPECT_EQ(looks(), (std::vector<PictureLook>{Normal, Normal, Normal}));

    for (PictureButton* button : {bar.StartButton(), bar.PauseButton(), bar.StopButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "pause", "stop"}));

    for (TalkStatus status : {TalkStatus::Talking, TalkStatus::Paused, TalkStatus::Stopped}) {
        bar.SetStatus(status);
        EXPECT_EQ(bar.Status(), status);
    }
    // Talking and Paused use different pictures, and the Talking picture loads.
    EXPECT_NE(StatusPictureName(TalkStatus::Talking), StatusPictureName(TalkStatus::Paused));
    EXPECT_FALSE(Picture(StatusPictureName(TalkStatus::Talking), PictureLook::Normal, {65, 32}).isNull());
}

} // namespace
} // namespace morvane
