/*
 * Shows the main window before running its startup, and opens the command-line project only when
 * startup succeeds.
 */
#include "shell/StartStudio.h"

#include "shell/MDIForm1.h"

namespace morvane {

bool StartStudio(MDIForm1& window, const std::optional<QString>& project,
                 const std::function<void()>& onStarted) {
    window.show();
    if (!window.StartUp(onStarted))
        return false;
    if (project)
        window.OpenProject(*project);
    return true;
}

} // namespace morvane
