// File > Open, Save and Save as on the started main window: what a project fills in, when the avatar is
// built again, the backdrop names it accepts, round trips through Save as, the message for a file that
// cannot be read; and the command line's --help and --version.
#include "ShellTest.h"
#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "panels/frmTitle.h"
#include "panels/frmnewt.h"
#include "panels/frmtxt.h"
#include "scene/CD3DFrame.h"
#include "shell/MDIForm1.h"
#include "shell/ShellState.h"
#include "shell/StartStudio.h"
#include "speech/frmtalk.h"
#include "support/GLTestSupport.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace morvane {
namespace {

// Each test starts with a fresh main window. Every file question is answered with answer_, so
// tests set answer_ before triggering a menu action.
class ProjectMenu : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        form_ = std::make_unique<MDIForm1>();
        form_->show();
        ASSERT_TRUE(Start(*form_));
        // The lambda reads answer_ through this at call time, so values set later in a test take
        // effect. It ignores which question is asked.
        form_->SetFileQuestion([this](MDIForm1::FileQuestion) { return answer_; });
    }
    void TearDown() override {
        // The window is destroyed before the base fixture tears down.
        form_.reset();
        ShellTest::TearDown();
    }
    QString Write(const char* name, const QByteArray& bytes) {
        const QString path = folder_.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The name must match an action's object name; findChild is not checked for null.
    void Trigger(const char* name) { form_->findChild<QAction*>(QString::fromUtf8(name))->trigger(); }
    // The static_cast relies on the Title panel being a frmTitle; the same holds for Scene and
    // frmnewt.
    frmTitle& Title() { return *static_cast<frmTitle*>(form_->Panel(PanelKind::Title)); }
    frmnewt& Scene() { return *static_cast<frmnewt*>(form_->Panel(PanelKind::Scene)); }
    QString Script() { return form_->ScriptEditor()->Text1()->toPlainText(); }
    // The root frame's address is compared before and after an action to tell whether the avatar
    // was built again.
    const CD3DFrame* Scene3D() { return form_->AvatarView()->SceneRootFrame().get(); }

    // What the backdrop's file put into its frame: frames and meshes (nothing when it was not loaded).
    int BackdropContents() {
        const CD3DFrame& backdrop = *form_->AvatarView()->BackdropFrameOf();
        return backdrop.GetChildFrameCount() + backdrop.GetChildMeshCount();
    }

    QTemporaryDir folder_;
    InMediaFolder media_;
    QString answer_;
    std::unique_ptr<MDIForm1> form_;
};

TEST_F(ProjectMenu, OpenFillsTheStudioAndBuildsTheAvatarWithTheProjectsBackdrop) {
    answer_ =
        Write("talk.mvprj", "  Welcome \r\nA short talk\r\nmv_bg1.x\r\nHello there.\r\nSecond line.\r\n\r\n");
    const CD3DFrame* before = Scene3D();
    Trigger("mnuopenproject");
    EXPECT_EQ(Title().Text4()->text(), "Welcome");
    EXPECT_EQ(Title().Text3()->text(), "A short talk");
    // mv_bg1.x selects index 1, and the scene panel moves its marker from 0 to 1 to match.
    EXPECT_EQ(BackdropFile, "mv_bg1.x");
    EXPECT_EQ(BackdropIndex, 1);
    EXPECT_TRUE(Scene().Marker(1)->isVisibleTo(&Scene()));
    EXPECT_FALSE(Scene().Marker(0)->isVisibleTo(&Scene()));
    EXPECT_EQ(Script(), "Hello there.\nSecond line.");
    // A new root frame means the avatar was built again, and the backdrop frame now holds the
    // file's frames or meshes.
    EXPECT_NE(Scene3D(), before);
    EXPECT_GT(BackdropContents(), 0);
    EXPECT_EQ(form_->ProjectPath(), answer_);
}

TEST_F(ProjectMenu, OpenStopsWhereTheFileStopsAndKeepsTheMarkerForUnknownNames) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool rebuilt;
        std::string backdrop;
        bool backdropShown;
    };
    // The three-line file is incomplete, so the name is stored but nothing is built, and the
    // backdrop loaded at start stays. The capitalised name and the path each build a new avatar
    // with an empty backdrop. In every case the index and marker stay at 0 because no name matches
    // exactly.
    const Case cases[] = {
        {"three lines: read, nothing built", "T\r\nD\r\nmv_bg1.x\r\n", false, "mv_bg1.x", true},
        {"capitals: built with that name, marker kept", "T\r\nD\r\nMV_BG1.X\r\nHi\r\n\r\n", true, "MV_BG1.X",
         false},
        // The path leads to a real backdrop file; taking it would load one.
        {"a path: built without a backdrop", "T\r\nD\r\n../media/vsp_bg.x\r\nHi\r\n\r\n", true,
         "../media/vsp_bg.x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index and marker are reset per case, so the check that they stay at 0 holds for each
        // case on its own.
        BackdropIndex = 0;
        Scene().ShowMarker(0);
        answer_ = Write("case.mvprj", c.bytes);
        const CD3DFrame* before = Scene3D();
        Trigger("mnuopenproject");
        EXPECT_EQ(BackdropFile, c.backdrop);
        EXPECT_EQ(Scene3D() != before, c.rebuilt);
        EXPECT_EQ(BackdropContents() > 0, c.backdropShown);
        EXPECT_EQ(BackdropIndex, 0);
        EXPECT_TRUE(Scene().Marker(0)->isVisibleTo(&Scene()));
    }
    // None of these names shows a message to the user.
    EXPECT_TRUE(log_->messages.empty());
}

TEST_F(ProjectMenu, SaveAsThenOpenGivesEverythingBackAndSaveWritesToTheSameFile) {
    Title().Text4()->setText(QString::fromUtf8("Grüße"));
    Title().Text3()->setText("Two paragraphs");
    BackdropFile = "mv_bg1.x";
    form_->ScriptEditor()->Text1()->setPlainText("First paragraph.\n\nSecond <break time=\"1s\"/> one.");
    // Save as stores the project under the upper-case extension, as the next lines check.
    answer_ = folder_.filePath("saved"); // no extension: one is added
    Trigger("mnusaveas");
    const QString saved = folder_.filePath("saved.MVPRJ");
    EXPECT_EQ(form_->ProjectPath(), saved);

    form_->ScriptEditor()->Text1()->setPlainText("Changed.");
    answer_.clear(); // Save asks nothing now
    Trigger("mnusave");
    // Reopening the saved file shows what Save wrote: the changed script together with the title
    // and backdrop set before Save as.
    answer_ = saved;
    Trigger("mnuopenproject");
    EXPECT_EQ(Title().Text4()->text(), QString::fromUtf8("Grüße"));
    EXPECT_EQ(BackdropFile, "mv_bg1.x");
    EXPECT_EQ(Script(), "Changed.");
}

TEST_F(ProjectMenu, AFileThatCannotBeReadSaysSoAndOpenDoesNothingWhileTalking) {
    answer_ = folder_.filePath("absent.mvprj");
    Trigger("mnuopenproject");
    ASSERT_EQ(log_->messages.size(), 1u);
    EXPECT_NE(log_->messages[0].text.find("absent.mvprj"), std::string::npos);
    // Failing to read the project shows one message naming the file and does not end the program.
    EXPECT_EQ(log_->programEnds, 0);

    form_->ScriptEditor()->Text1()->setPlainText("Kept.");
    // Talking is set directly; Open while talking leaves the script as it was.
    Talking = true;
    answer_ = Write("talk.mvprj", "T\r\nD\r\nvsp_bg.x\r\nOther.\r\n\r\n");
    Trigger("mnuopenproject");
    EXPECT_EQ(Script(), "Kept.");
    // The global is reset so later tests do not start while talking.
    Talking = false;
}

TEST_F(ProjectMenu, WhileTalkingNewOpenEditFontAndAboutDoNothingUntilEditorOrControl) {
    QTextEdit* script = form_->ScriptEditor()->Text1();
    EXPECT_TRUE(form_->EditMenu()->isEnabled()) << "the Edit menu works until New, Open or Start";
    // A selection and clipboard text are prepared so that Cut, Copy or Paste would change one of
    // them. The no-op speech commands keep broadcast mode from starting any real speech, and both
    // question hooks count any prompt.
    script->setPlainText("Hello there.");
    script->selectAll();
    QApplication::clipboard()->setText("clipboard");
    form_->SetSpeechCommands({[] {}, [] {}, [] {}});
    int asked = 0;
    form_->SetFileQuestion([&](MDIForm1::FileQuestion) {
        ++asked;
        return QString();
    });
    form_->SetFontQuestion([&](const QFont&) {
        ++asked;
        return std::optional<QFont>();
    });
    form_->ModeAction("broadcast")->trigger();
    Trigger("mnuauto");
    Trigger("mnuStop");
    ASSERT_TRUE(Talking) << "Stop leaves the talk on";
    EXPECT_FALSE(form_->EditMenu()->isEnabled());

    form_->mnuNew_Click(); // the mode bar's New button runs it whether or not the menu item is enabled
    Trigger("mnuopenproject");
    for (const char* edit : {"mnuCut", "mnuCopy", "mnuPaste"})
        Trigger(edit);
    // Clicking this image asks the font question, as the count at the end shows once talk has
    // stopped.
    QTest::mouseClick(static_cast<frmtxt*>(form_->Panel(PanelKind::Text))->Image1(), Qt::LeftButton);
    Trigger("mnuabout");
    EXPECT_EQ(Script(), "Hello there.");
    EXPECT_EQ(QApplication::clipboard()->text(), "clipboard");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(form_->AboutBox(), nullptr);

    // Switching back to design mode ends the talk, after which New clears the script.
    form_->ModeAction("design")->trigger();
    EXPECT_FALSE(Talking);
    form_->mnuNew_Click();
    EXPECT_EQ(Script(), "");
    EXPECT_FALSE(form_->EditMenu()->isEnabled()) << "it stays disabled for the rest of the run";
    QTest::mouseClick(static_cast<frmtxt*>(form_->Panel(PanelKind::Text))->Image1(), Qt::LeftButton);
    EXPECT_EQ(asked, 1) << "the font command works again";
}

TEST_F(ProjectMenu, AProjectOnTheCommandLineIsOpenAfterStartUpAndAnUnreadableOneIsReported) {
    const QString good = Write("talk.mvprj", "Welcome\r\nA short talk\r\nmv_bg1.x\r\nHello there.\r\n\r\n");
    const QString absent = folder_.filePath("absent.mvprj");
    // The fixture's window is destroyed so that only the window built here exists.
    // ResetToFirstStart gives each project the same starting state.
    form_.reset();
    for (const QString& project : {good, absent}) {
        ResetToFirstStart();
        MDIForm1 window;
        window.SetSettingsFile(SettingsPath());
        bool cameraWasIn = false;
        // The callback records whether CameraZ already held -14 when StartStudio ran it, which
        // must be true for both projects.
        ASSERT_TRUE(StartStudio(window, project, [&] { cameraWasIn = CameraZ == -14.0f; }));
        EXPECT_TRUE(cameraWasIn);
        EXPECT_EQ(window.ScriptEditor()->Text1()->toPlainText(), project == good ? "Hello there." : "");
        EXPECT_EQ(window.ProjectPath(), project == good ? good : QString());
        // The unreadable project leaves the default backdrop, an empty script and no project path.
        EXPECT_EQ(BackdropFile, project == good ? "mv_bg1.x" : "vsp_bg.x");
        // The avatar view is cleaned up before the window goes out of scope at the end of each
        // pass.
        window.AvatarView()->Cleanup();
    }
    // Across both runs, only the absent project produces a message.
    ASSERT_EQ(log_->messages.size(), 1u);
    EXPECT_NE(log_->messages[0].text.find("absent.mvprj"), std::string::npos);
    EXPECT_EQ(log_->programEnds, 0);
}

TEST(CommandLine, HelpAndVersionPrintWithoutADisplay) {
    // MORVANE_BINARY_DIR comes from the build and points at the built program.
    const QString program = QStringLiteral(MORVANE_BINARY_DIR "/bin/morvane");
    auto run = [&](const QString& option) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing DISPLAY shows that --help and --version need no display to print and exit with
        // 0.
        environment.remove("DISPLAY");
        process.setProcessEnvironment(environment);
        process.start(program, {option});
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    // trimmed drops the trailing newline of the printed version.
    EXPECT_EQ(run("--version").trimmed(), "Morvane 0.1.0");
    const QString help = run("--help");
    EXPECT_TRUE(help.contains("[PROJECT]")) << help.toStdString();
    EXPECT_TRUE(help.contains("--version"));
}

} // namespace
} // namespace morvane
