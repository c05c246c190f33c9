#pragma once
// How the device layer tells the user about a failure it cannot recover from, and ends the program.
// The shell installs message boxes; tests install a recorder.

#include <memory>
#include <string>

namespace morvane {

enum class MessageIcon { None, Information, Critical };

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // Blocks until the user has read the message. An empty caption shows the program's name.
    virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // Ends the program; the caller returns failure in case this returns (as a recorder does).
    virtual void EndProgram() = 0;
};

UserMessages& Messages();
// Installs the sink for messages; null restores the default, which writes to the error stream and exits.
void SetUserMessages(std::unique_ptr<UserMessages> messages);

} // namespace morvane
