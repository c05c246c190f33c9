#pragma once
// The script handed to the voice and whether the voice is paused: written by the talk commands and the
// script editor, read by the voice control. The saved speech values: read from the settings file, applied
// once when the voice is created.

#include <functional>
#include <string>

namespace morvane {

inline std::string SpeechText;
inline bool SpeechPaused = false;

// What a first start (no settings file yet) uses: the first voice and output, normal rate, full volume,
// 22 kHz 16-bit mono (format list entry 18).
inline constexpr double DefaultVoiceIndex = 0, DefaultRate = 0, DefaultVolume = 100, DefaultFormatIndex = 18,
                        DefaultOutputIndex = 0;
inline double SavedVoiceIndex = DefaultVoiceIndex;
inline double SavedRate = DefaultRate;
inline double SavedVolume = DefaultVolume;
inline double SavedFormatIndex = DefaultFormatIndex;
inline double SavedOutputIndex = DefaultOutputIndex;

// The voice control's commands as the windows call them; the audio settings window provides them.
struct SpeechCommands {
    std::function<void()> start_speech;
    std::function<void()> pause_speech;
    std::function<void()> stop_speech;
};

} // namespace morvane
