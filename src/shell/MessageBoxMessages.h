#pragma once
// Shows the device layer's messages in message boxes and ends the program at once when asked to.

#include "device/UserMessages.h"

namespace morvane {

class MessageBoxMessages final : public UserMessages {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void EndProgram() override;
};

} // namespace morvane
