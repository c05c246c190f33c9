/*
 * Shows the export settings dialog and then runs the export. ExportVideoDialog builds the file,
 * size and subtitle controls and reads them back. ExportVideoFromStudio runs the dialog modally
 * and fills an ExportRequest from the studio's windows and globals. It then calls ExportVideo
 * synchronously, passing a callback that updates a progress dialog and pumps events, and an atomic
 * flag that the progress dialog's Cancel sets. One message box reports the outcome.
 */
#include "shell/ExportVideoDialog.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "device/UserMessages.h"
#include "export/VideoExport.h"
#include "scene/CD3DFrame.h"
#include "shell/MDIForm1.h"
#include "shell/ShellState.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "speech/voice/SpVoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>

namespace morvane {

namespace {

// Browse looks for "webm" in whichever of these two filters was chosen to pick the extension it
// appends.
constexpr const char* VideoFilter = "MP4 video (*.mp4);;WebM video (*.webm)";
constexpr const char* Caption = "Export Video";

// Whole minutes and zero-padded seconds, with no hours field: 125000 ms is 125 s, shown as "2:05",
// and an hour and a half shows as "90:00".
QString Duration(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ExportVideoDialog::ExportVideoDialog(QSize viewSize, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Caption));
    setObjectName(QStringLiteral("ExportVideoDialog"));
    file_ = new QLineEdit(QDir::home().filePath(QStringLiteral("talk.mp4")));
    file_->setObjectName(QStringLiteral("exportFile"));
    browse_ = new QPushButton(QStringLiteral("Browse..."));
    browse_->setObjectName(QStringLiteral("exportBrowse"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse_);
    size_ = new QComboBox;
    size_->setObjectName(QStringLiteral("exportSize"));
    // 4:2:0 video wants even sizes: the view's own is rounded down.
    const QSize own(std::max(16, viewSize.width() & ~1), std::max(16, viewSize.height() & ~1));
    // Each item carries its QSize as item data, which PictureSize reads back; a 1023 x 601 view,
    // for example, is offered as 1022 x 600.
    size_->addItem(QStringLiteral("The view's own (%1 x %2)").arg(own.width()).arg(own.height()), own);
    size_->addItem(QStringLiteral("1280 x 720"), QSize(1280, 720));
    size_->addItem(QStringLiteral("1920 x 1080"), QSize(1920, 1080));
    // 1280 x 720 is preselected rather than the view's own size.
    size_->setCurrentIndex(1);
    subtitles_ = new QCheckBox(QStringLiteral("Subtitles (a WebVTT file beside the video)"));
    subtitles_->setObjectName(QStringLiteral("exportSubtitles"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    export_ = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    export_->setObjectName(QStringLiteral("exportStart"));
    export_->setDefault(true);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("File:"), fileRow);
    form->addRow(QStringLiteral("Size:"), size_);
    form->addRow(QString(), subtitles_);
    form->addRow(buttons);
    connect(browse_, &QPushButton::clicked, this, &ExportVideoDialog::Browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button follows only later edits; it starts enabled because the default path is not
    // blank.
    connect(file_, &QLineEdit::textChanged, this,
            [this](const QString& text) { export_->setEnabled(!text.trimmed().isEmpty()); });
}

// The save dialog opens at FilePath(), so a typed name without an extension starts out as .mp4.
void ExportVideoDialog::Browse() {
    QString filter;
    const QString chosen = QFileDialog::getSaveFileName(this, QString::fromUtf8(Caption), FilePath(),
                                                        QString::fromUtf8(VideoFilter), &filter);
    if (chosen.isEmpty())
        return;
    // The name decides the format; a name typed without an extension takes the chosen filter's.
    if (QFileInfo(chosen).suffix().isEmpty())
        file_->setText(chosen + (filter.contains(QLatin1String("webm")) ? QStringLiteral(".webm")
                                                                        : QStringLiteral(".mp4")));
    else
        file_->setText(chosen);
}

// "clip" becomes "clip.mp4" and "a.webm" is kept; an empty or all-blank field gives an empty
// string, not ".mp4".
QString ExportVideoDialog::FilePath() const {
    const QString typed = file_->text().trimmed();
    return QFileInfo(typed).suffix().isEmpty() && !typed.isEmpty() ? typed + QStringLiteral(".mp4") : typed;
}

QSize ExportVideoDialog::PictureSize() const {
    return size_->currentData().toSize();
}

bool ExportVideoDialog::Subtitles() const {
    return subtitles_->isChecked();
}

// Returns without showing anything while Talking is set.
void ExportVideoFromStudio(MDIForm1& studio) {
    if (Talking)
        return;
    frmspeech* view = studio.AvatarView();
    // With no avatar view or no device view, the dialog's first size item is 1280 x 720.
    ExportVideoDialog dialog(view && view->View() ? view->View()->ClientSize() : QSize(1280, 720), &studio);
    if (dialog.exec() != QDialog::Accepted)
        return;

    ExportRequest request;
    request.outputPath = dialog.FilePath();
    request.script = studio.ScriptEditor()->Script(); // what Start hands the voice
    // Without audio settings or a voice, the request keeps its own defaults for voice, rate and
    // volume.
    if (SpVoice* voice = studio.AudioSettings() ? studio.AudioSettings()->Voice() : nullptr) {
        request.voiceIdentifier = voice->Voice().Id;
        request.rate = voice->Rate();
        request.volume = voice->Volume();
    }
    request.scene.size = dialog.PictureSize();
    request.scene.mediaFolder = view ? view->MediaFolderPath() : std::string();
    request.scene.backdropFile = BackdropFile;
    request.scene.cameraX = CameraX, request.scene.cameraY = CameraY, request.scene.cameraZ = CameraZ;
    request.scene.fillLight = FillLightOn;
    if (view && view->AvatarRootFrame())
        request.scene.avatarPose = view->AvatarRootFrame()->GetMatrix(); // a drag may have turned the avatar
    request.mouthClosed = MouthClosed;
    request.showMovements = ShowMovements;
    request.subtitles = dialog.Subtitles();

    QProgressDialog progress(QStringLiteral("Speaking the script..."), QStringLiteral("Cancel"), 0, 100,
                             &studio);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(QString::fromUtf8(Caption));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Shared by reference with ExportVideo, which reads it; the canceled signal that sets it can
    // only be delivered during processEvents in the callback below.
    std::atomic<bool> cancel{false};
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });
    progress.show();
    QElapsedTimer clock;
    clock.start();
    // Starting 1000 ms in the past makes the first callback pass the 200 ms throttle.
    qint64 lastShown = -1000;
    const QString name = QFileInfo(request.outputPath).fileName();
    const ExportOutcome outcome = ExportVideo(
        request,
        [&](const ExportProgress& step) {
            // A few updates a second keep the dialog alive without slowing the export.
            const qint64 now = clock.elapsed();
            // Calls within 200 ms of the last shown one are dropped, except the one that reports
            // the last frame, so the dialog always ends at 100%.
            if (now - lastShown < 200 && step.framesDone < step.frameCount)
                return;
            lastShown = now;
            if (step.frameCount > 0) {
                // 30 of 120 frames shows 25%; the 64-bit product keeps frames times 100 from
                // overflowing.
                progress.setValue(static_cast<int>(step.framesDone * 100 / step.frameCount));
                // The time left is the time per frame so far, extrapolated: after 10000 ms with 50
                // of 200 frames done, 10000 * 150 / 50 = 30000 ms, shown as "0:30".
                const qint64 remaining =
                    step.framesDone > 0 ? now * (step.frameCount - step.framesDone) / step.framesDone : 0;
                progress.setLabelText(QStringLiteral("Exporting %1\nElapsed %2, remaining %3")
                                          .arg(name, Duration(now), Duration(remaining)));
            }
            // This pumps the event loop so that the dialog repaints and a Cancel click can set the
            // flag while the export runs on this thread.
            QCoreApplication::processEvents();
        },
        cancel);
    // A cancelled export is reported with its message and an information icon, and any other
    // failure with a critical one.
    progress.close();
    if (outcome.completed)
        Messages().ShowMessage(
            QStringLiteral("The video was written to %1.").arg(request.outputPath).toStdString(), Caption,
            MessageIcon::Information);
    else
        Messages().ShowMessage(outcome.message.toStdString(), Caption,
                               outcome.cancelled ? MessageIcon::Information : MessageIcon::Critical);
}

} // namespace morvane
