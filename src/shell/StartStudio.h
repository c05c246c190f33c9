#pragma once
// What the program does once its splash is up: the studio starts, then the project named on the command
// line opens as File > Open would open it.

#include <QString>

#include <functional>
#include <optional>

namespace morvane {

class MDIForm1;

// False when the program must end (no 3D device, no voice). A project that cannot be read is reported as
// Open reports it, and the studio goes on with an empty script.
bool StartStudio(MDIForm1& window, const std::optional<QString>& project,
                 const std::function<void()>& onStarted = {});

} // namespace morvane
