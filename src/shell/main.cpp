#include "shell/MDIForm1.h"
#include "shell/MessageBoxMessages.h"
#include "shell/frmicm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    morvane::SetUserMessages(std::make_unique<morvane::MessageBoxMessages>());

    morvane::MDIForm1 mainWindow;
    std::unique_ptr<morvane::frmicm> splash;
    splash = std::make_unique<morvane::frmicm>([&] {
        mainWindow.show();
        if (!mainWindow.StartUp([&] { splash->hide(); }))
            QApplication::exit(1);
    });
    splash->show();
    return QApplication::exec();
}
