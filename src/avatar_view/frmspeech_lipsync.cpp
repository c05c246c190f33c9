// Choosing the mouth: viseme ids from the voice, and the small random movements.
#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"

#include <QCoreApplication>

#include <cmath>

namespace morvane {

namespace {

constexpr float SilenceViseme = 0;
constexpr int LastVisemeId = 21;

// The mouth a random movement shows, by the draw r (1 to 9); empty for no movement.
std::string MovementMouth(int r) {
    switch (r) {
    case 3:
        return "mbh";
    case 4:
        return "mbs";
    case 5:
        return "mr";
    case 6:
        return "ml";
    case 7:
        return "m1";
    default:
        return {};
    }
}

} // namespace

void frmspeech::decide_viseme() {
    if (NextViseme == LastViseme)
        return;
    const MouthChangeTimer timing(*this);
    if (NextViseme == SilenceViseme) {
        if (MouthClosed) {
            CurrentMouth = "mo";
            RenderScene();
        }
    } else if (NextViseme == 5 || NextViseme == 12) {
        // Set and drawn once; LastViseme stays, so a repeat is handled again.
        CurrentMouth = "m" + std::to_string(static_cast<int>(NextViseme));
        RenderScene();
        return;
    } else if (NextViseme >= 1 && NextViseme <= LastVisemeId && std::floor(NextViseme) == NextViseme) {
        CurrentMouth = "m" + std::to_string(static_cast<int>(NextViseme));
        RenderScene();
    } else {
        LastViseme = NextViseme;
        RenderScene();
        return;
    }
    LastViseme = NextViseme;
    RenderScene();
}

void frmspeech::MovementTick() {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int r = static_cast<int>(9 * uniform(random_) + 1);
    if (const std::string mouth = MovementMouth(r); !mouth.empty()) {
        CurrentMouth = mouth;
        RenderScene();
    }
    QCoreApplication::processEvents();
    CurrentMouth = "mo";
    RenderScene();
}

} // namespace morvane
