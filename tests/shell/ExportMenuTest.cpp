// File > Export Video... reached as a user reaches it: the File menu opened from the keyboard, the item
// clicked, the dialog filled in by typing and clicking; then the finished video and its subtitles, a Cancel
// in the progress dialog that leaves no file, and the item disabled while the voice is talking.
#include "ShellTest.h"
#include "shell/ExportVideoDialog.h"
#include "speech/frmtalk.h"
#include "widgets/LimitedTextEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace morvane {
namespace {

class ExportMenu : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        InstallMessageRecorder(log_);
        form_ = std::make_unique<MDIForm1>();
        form_->show();
        ASSERT_TRUE(Start(*form_));
        InstallMessageRecorder(log_);
        LimitedTextEdit* editor = form_->ScriptEditor()->Text1();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Hello there. This talk becomes a video."));
    }
    void TearDown() override {
        form_.reset();
        ShellTest::TearDown();
    }
    // Opens the File menu with a click on the menu bar and returns it with its Export Video item.
    std::pair<QMenu*, QAction*> OpenFileMenu() {
        QMenuBar* bar = form_->menuBar();
        QAction* fileTitle = bar->actions().first();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileTitle).center());
        QMenu* file = fileTitle->menu();
        EXPECT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 5000));
        return {file, form_->findChild<QAction*>(QStringLiteral("mnuexportvideo"))};
    }
    // Runs the action once the condition holds (dialogs run their own event loops meanwhile).
    void When(std::function<bool()> ready, std::function<void()> action) {
        auto* poll = new QTimer(form_.get());
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, action] {
            if (ready()) {
                poll->stop();
                poll->deleteLater();
                action();
            }
        });
        poll->start();
    }
    // The active modal window when it is of that kind and shown.
    template <typename Window> static Window* Modal() {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        return window && window->isVisible() ? window : nullptr;
    }
    // sizeKey chooses in the size list: Up the view's own size, Down 1920 x 1080.
    void FillAndExport(const QString& path, bool subtitles, Qt::Key sizeKey = Qt::Key_Up) {
        When([] { return Modal<ExportVideoDialog>() != nullptr; },
             [path, subtitles, sizeKey] {
                 ExportVideoDialog* dialog = Modal<ExportVideoDialog>();
                 QTest::keyClick(dialog->FileEdit(), Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClicks(dialog->FileEdit(), path);
                 dialog->SizeChoice()->setFocus();
                 QTest::keyClick(dialog->SizeChoice(), sizeKey);
                 if (subtitles)
                     QTest::mouseClick(dialog->SubtitlesBox(), Qt::LeftButton, {},
                                       QPoint(8, dialog->SubtitlesBox()->height() / 2));
                 QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
             });
        auto [menu, item] = OpenFileMenu();
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    std::shared_ptr<MessageLog> log_ = std::make_shared<MessageLog>();
    InMediaFolder media_;
    QTemporaryDir folder_;
    std::unique_ptr<MDIForm1> form_;
};

TEST_F(ExportMenu, ExportsTheScriptWithSubtitles) {
    const QString path = folder_.filePath(QStringLiteral("studio"));
    FillAndExport(path, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !log_->messages.empty(); }, 60000));
    EXPECT_EQ(log_->messages.back().text, "The video was written to " + (path + ".mp4").toStdString() + ".");
    EXPECT_GT(QFile(path + ".mp4").size(), 1000);
    QFile vtt(path + ".vtt");
    ASSERT_TRUE(vtt.open(QIODevice::ReadOnly));
    const QByteArray cues = vtt.readAll();
    EXPECT_TRUE(cues.contains("\nHello there.\n")) << cues.toStdString();
    EXPECT_TRUE(cues.contains("\nThis talk becomes a video.\n")) << cues.toStdString();
}

TEST_F(ExportMenu, CancelInTheProgressDialogLeavesNoFile) {
    const QString path = folder_.filePath(QStringLiteral("cancelled.mp4"));
    // Halfway: once frames are being made and the dialog tells the time left.
    QString label;
    When(
        [] {
            QProgressDialog* progress = Modal<QProgressDialog>();
            return progress && progress->value() > 0 &&
                   progress->labelText().contains(QLatin1String("remaining"));
        },
        [&label] {
            QProgressDialog* progress = Modal<QProgressDialog>();
            label = progress->labelText();
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
    FillAndExport(path, true, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !log_->messages.empty(); }, 60000));
    EXPECT_EQ(log_->messages.back().text, "The export was cancelled; no file was written.");
    EXPECT_TRUE(label.startsWith(QStringLiteral("Exporting cancelled.mp4\nElapsed 0:")))
        << label.toStdString();
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExportMenu, DisabledWhileTalking) {
    Talking = true;
    auto [menu, item] = OpenFileMenu();
    EXPECT_FALSE(item->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
    Talking = false;
    std::tie(menu, item) = OpenFileMenu();
    EXPECT_TRUE(item->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
}

} // namespace
} // namespace morvane
