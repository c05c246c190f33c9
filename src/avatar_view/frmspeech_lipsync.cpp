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
    // A repeat changes nothing, unless a 5 or 12 has put its mouth up since: then the repeated viseme (as
    // in 19, 5, 19) must bring its own mouth back, or the 5's mouth would stay on through the 19's sound.
    if (NextViseme == LastViseme && !mouthAheadOfLastViseme_)
        return;
    const MouthChangeTimer timing(*this);
    if (NextViseme == SilenceViseme) {
        if (MouthClosed) {
            CurrentMouth = "mo";
            RenderScene();
        }
    } else if (NextViseme == 5 || NextViseme == 12) {
        // Drawn twice like every other mouth, so it is on screen with its sound rather than whenever the
        // next frame comes; LastViseme stays, so a repeat is handled again.
        CurrentMouth = "m" + std::to_string(static_cast<int>(NextViseme));
        mouthAheadOfLastViseme_ = true;
        RenderScene();
        RenderScene();
        return;
    } else if (NextViseme >= 1 && NextViseme <= LastVisemeId && std::floor(NextViseme) == NextViseme) {
        CurrentMouth = "m" + std::to_string(static_cast<int>(NextViseme));
        RenderScene();
    } else {
        LastViseme = NextViseme;
        mouthAheadOfLastViseme_ = false;
        RenderScene();
        return;
    }
    LastViseme = NextViseme;
    mouthAheadOfLastViseme_ = false;
    RenderScene();
}

void frmspeech::MovementTick() {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int r = static_cast<int>(9 * uniform(random_) + 1);
    lastMovementDraw_ = r;
    if (const std::string mouth = MovementMouth(r); !mouth.empty()) {
        CurrentMouth = mouth;
        RenderScene();
    }
    QCoreApplication::processEvents();
    CurrentMouth = "mo";
    RenderScene();
}

} // namespace morvane
