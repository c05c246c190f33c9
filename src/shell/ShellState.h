#pragma once
// Shared state of the shell: the mode, the talk flags, the program's folder and the screen test.

#include "avatar_view/AvatarState.h"
#include "speech/SpeechState.h"

#include <string>

namespace morvane {

inline std::string CurrentMode;
inline bool LeftColumnOpen = false;
inline bool Talking = false;
inline std::string AppPath;
inline int SmallFonts = 1;

// Up to this horizontal resolution the screen counts as small-font; above it, fixed-size pictures are
// moved and resized.
inline constexpr double SmallFontsMaxDpi = 105;
int ScreenResolutionTest();

} // namespace morvane
