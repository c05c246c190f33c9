#pragma once
// The script handed to the voice and whether the voice is paused: written by the talk commands and the
// script editor, read by the voice control.

#include <functional>
#include <string>

namespace morvane {

inline std::string SpeechText;
inline bool SpeechPaused = false;

// The voice control's commands as the windows call them; the audio settings window provides them.
struct SpeechCommands {
    std::function<void()> start_speech;
    std::function<void()> pause_speech;
    std::function<void()> stop_speech;
};

} // namespace morvane
