/*
 * Keeps one process-wide message sink, by default a writer to the error stream that exits with
 * failure; SetUserMessages replaces it, and null restores a new default.
 */
#include "device/UserMessages.h"

#include <cstdio>
#include <cstdlib>

namespace morvane {

namespace {

class StandardErrorMessages final : public UserMessages {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.empty() ? "Morvane" : caption.c_str(), text.c_str());
    }
    void EndProgram() override { std::exit(EXIT_FAILURE); }
};

// Function-local static, so it is built on first use whatever the order of static initialization.
std::unique_ptr<UserMessages>& Installed() {
    static std::unique_ptr<UserMessages> messages = std::make_unique<StandardErrorMessages>();
    return messages;
}

} // namespace

UserMessages& Messages() {
    return *Installed();
}

void SetUserMessages(std::unique_ptr<UserMessages> messages) {
    Installed() = messages ? std::move(messages) : std::make_unique<StandardErrorMessages>();
}

} // namespace morvane
