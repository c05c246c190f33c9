// morvane-screenshots: starts the program's main window exactly as the program does, chooses each of the
// four modes in turn and writes the window as it is drawn to FOLDER/mode-<mode>.png. The README's
// pictures of the modes come from here, so they show the layout of the current code.
//
//   morvane-screenshots FOLDER
#include "avatar_view/frmspeech.h"
#include "shell/MDIForm1.h"
#include "shell/Modes.h"
#include "shell/ShellState.h"
#include "speech/frmsettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

using namespace morvane;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvane-screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "morvane-screenshots: cannot make %s\n", argv[1]);
        return 2;
    }
    MDIForm1 window;
    // The pictures show a first start, whatever settings earlier runs left behind.
    const QTemporaryDir settings;
    window.SetSettingsFile(settings.filePath(QStringLiteral("mvst.ini")));
    window.show();
    if (!window.StartUp())
        return 1;
    auto settle = [] {
        QElapsedTimer settled;
        settled.start();
        while (settled.elapsed() < 300)
            QApplication::processEvents();
    };
    // The scene is a native window of its own: the screen holds it drawn with the rest.
    auto save = [&](QWidget& shown, const QString& name) {
        const QString file = folder.filePath(name);
        if (shown.screen()->grabWindow(shown.winId()).save(file, "PNG"))
            return true;
        std::fprintf(stderr, "morvane-screenshots: cannot write %s\n", qPrintable(file));
        return false;
    };
    for (const StudioMode& mode : Modes()) {
        window.ModeClicked(std::string(mode.mode));
        settle();
        window.AvatarView()->RenderScene();
        if (!save(window, QStringLiteral("mode-%1.png").arg(QString::fromUtf8(mode.caption).toLower())))
            return 2;
    }
    frmsettings& audio = *window.AudioSettings();
    audio.show();
    settle();
    if (!save(audio, QStringLiteral("audio-settings.png")))
        return 2;
    return 0;
}
