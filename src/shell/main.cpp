#include "shell/MDIForm1.h"
#include "shell/MessageBoxMessages.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    morvane::SetUserMessages(std::make_unique<morvane::MessageBoxMessages>());
    morvane::MDIForm1 window;
    window.show();
    if (!window.StartDevice())
        return 1;
    return QApplication::exec();
}
