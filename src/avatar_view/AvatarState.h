#pragma once
// The shared state the avatar view reads and writes: camera, mouth, lip-sync input and the avatar
// options. One instance each for the whole run; the shell, the speech windows and the panels write some
// of them too.

#include "avatar_view/RigTable.h"

#include <string>

namespace morvane {

inline float CameraX = 0;
inline float CameraY = 0;
inline float CameraZ = -22.0f;
// One camera step of the View menu, the view panel and the start-up's move in.
inline constexpr float CameraStepSize = 1.0f;
inline bool RotateMode = false;
inline std::string CurrentMouth = "mo";
inline float NextViseme = 0;
inline float LastViseme = 0;
inline bool MouthClosed = false;
inline bool ShowMovements = false;
inline std::string BackdropFile = std::string(DefaultBackdropFile);
// The view's switches: the scene shows, the voice is not muted, the view fills the main window.
inline bool ScreenOn = false;
inline bool SpeakerOn = false;
inline bool ViewMaximized = false;
inline int BackdropIndex =
    0; // which backdrop the Scene panel marks: 0 std::string(DefaultBackdropFile), 1 "mv_bg1.x"

// Back to the start values (between tests).
inline void ResetAvatarState() {
    CameraX = CameraY = 0;
    CameraZ = -22.0f;
    RotateMode = false;
    CurrentMouth = "mo";
    NextViseme = LastViseme = 0;
    MouthClosed = ShowMovements = false;
    BackdropFile = std::string(DefaultBackdropFile);
    BackdropIndex = 0;
}

} // namespace morvane
