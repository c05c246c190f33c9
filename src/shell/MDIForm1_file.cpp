// File > Open, Save and Save as: a project's title and description in the Title panel, its backdrop, and
// the script.
#include "shell/MDIForm1.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "device/UserMessages.h"
#include "panels/frmTitle.h"
#include "panels/frmnewt.h"
#include "shell/ProjectFile.h"
#include "shell/ShellState.h"
#include "speech/frmtalk.h"
#include "widgets/LimitedTextEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace morvane {

namespace {

constexpr const char* ProjectExtension = ".MVPRJ";

} // namespace

void MDIForm1::mnuopenproject_Click() {
    if (Talking)
        return;
    mnuNew_Click();
    const QString path = askFile_ ? askFile_(FileQuestion::Open)
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("Open"), {},
                                                                 QString::fromLatin1(ProjectFileFilter));
    if (!path.isEmpty())
        OpenProject(path);
}

bool MDIForm1::OpenProject(const QString& path) {
    const ProjectReading reading = ReadProjectFile(path, frmtalk::MaxScriptLength);
    if (!reading.opened) {
        // Saying nothing would leave the user with an empty script and no reason.
        Messages().ShowMessage(reading.error.toStdString(), "Open", MessageIcon::Information);
        return false;
    }
    auto* title = static_cast<frmTitle*>(Panel(PanelKind::Title));
    if (reading.title)
        title->Text4()->setText(*reading.title);
    if (reading.description)
        title->Text3()->setText(*reading.description);
    if (reading.backdropFile)
        BackdropFile = reading.backdropFile->toStdString();
    // A project's script is the program's own text, not typing: the box's limit on entry does not cut it.
    talk_->Text1()->setPlainText(reading.script);
    if (!reading.complete)
        return false;
    projectPath_ = path;
    if (const int known = BackdropIndexOf(BackdropFile); known >= 0)
        BackdropIndex = known;
    static_cast<frmnewt*>(Panel(PanelKind::Scene))->ShowMarker(BackdropIndex);
    avatarView_->load_start();
    avatarView_->RenderScene();
    return true;
}

void MDIForm1::mnusave_Click() {
    if (projectPath_.isEmpty()) {
        mnusaveas_Click();
        return;
    }
    SaveProject(projectPath_);
}

void MDIForm1::mnusaveas_Click() {
    QString path = askFile_ ? askFile_(FileQuestion::Save)
                            : QFileDialog::getSaveFileName(this, QStringLiteral("Save as"), projectPath_,
                                                           QString::fromLatin1(ProjectFileFilter));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(ProjectExtension);
    SaveProject(path);
}

void MDIForm1::SaveProject(const QString& path) {
    auto* title = static_cast<frmTitle*>(Panel(PanelKind::Title));
    // An empty backdrop line would tell the reader that no script follows.
    const std::string backdrop = BackdropFile.empty() ? std::string(DefaultBackdropFile) : BackdropFile;
    const QString error =
        WriteProjectFile(path, {title->Text4()->text(), title->Text3()->text(),
                                QString::fromStdString(backdrop), talk_->Text1()->toPlainText()});
    if (!error.isEmpty()) {
        Messages().ShowMessage(error.toStdString(), "Save", MessageIcon::Critical);
        return;
    }
    projectPath_ = path;
}

} // namespace morvane
