/*
 * Reads the command line with a short-lived QCoreApplication, then creates the GUI application,
 * the main window and the splash. The splash's one-second timer starts the studio. The splash is
 * hidden through the onStarted callback, and a failed start ends the event loop with code 1.
 */
#include "shell/MDIForm1.h"
#include "shell/MessageBoxMessages.h"
#include "shell/StartStudio.h"
#include "shell/frmicm.h"

#include <QApplication>
#include <QCommandLineParser>

#include <optional>

namespace {

void NameTheProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));
}

// --help and --version print and end here, before any window: they work without a display.
std::optional<QString> ProjectFromCommandLine(int& argc, char* argv[]) {
    // This application object is destroyed on return, before QApplication is created, since only
    // one may exist at a time.
    QCoreApplication reading(argc, argv);
    NameTheProgram();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A 3D talking head that speaks your script."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("A project file (.MVPRJ) to open."),
                                 QStringLiteral("[PROJECT]"));
    parser.process(reading);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return std::nullopt;
    // Only the first positional argument is used; any others are ignored.
    return arguments.front();
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<QString> project = ProjectFromCommandLine(argc, argv);
    QApplication application(argc, argv);
    NameTheProgram();
    morvane::SetUserMessages(std::make_unique<morvane::MessageBoxMessages>());

    morvane::MDIForm1 mainWindow;
    std::unique_ptr<morvane::frmicm> splash;
    // The lambda captures splash by reference, so it uses the window once it has been stored.
    splash = std::make_unique<morvane::frmicm>([&] {
        if (!morvane::StartStudio(mainWindow, project, [&] { splash->hide(); }))
            QApplication::exit(1);
    });
    splash->show();
    return QApplication::exec();
}
