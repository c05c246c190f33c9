#include "shell/MessageBoxMessages.h"

#include <QMessageBox>

#include <cstdlib>

namespace morvane {

void MessageBoxMessages::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Critical      ? QMessageBox::Critical
                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon,
                    caption.empty() ? QStringLiteral("Morvane") : QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void MessageBoxMessages::EndProgram() {
    // Start-up failures end the program before the event loop runs, where QCoreApplication::exit would
    // be ignored.
    std::exit(EXIT_FAILURE);
}

} // namespace morvane
