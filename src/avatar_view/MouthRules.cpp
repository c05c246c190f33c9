#include "avatar_view/MouthRules.h"

#include <cmath>

namespace morvane {

namespace {
constexpr float SilenceViseme = 0;
constexpr int LastVisemeId = 21;

std::string MouthOf(float viseme) {
    return "m" + std::to_string(static_cast<int>(viseme));
}
} // namespace

std::optional<MouthStep> decide_mouth(float next, float lastViseme, bool mouthAheadOfLastViseme,
                                      bool mouthClosed) {
    // A repeat changes nothing, unless a 5 or 12 has put its mouth up since: then the repeated viseme (as
    // in 19, 5, 19) must bring its own mouth back, or the 5's mouth would stay on through the 19's sound.
    if (next == lastViseme && !mouthAheadOfLastViseme)
        return std::nullopt;
    MouthStep step;
    step.lastViseme = next;
    if (next == SilenceViseme) {
        if (mouthClosed) {
            step.mouth = RestingMouth;
            step.draws = 2;
        } else {
            step.draws = 1;
        }
    } else if (next == 5 || next == 12) {
        // Drawn twice like every other mouth, so it is on screen with its sound rather than whenever the
        // next frame comes; LastViseme stays, so a repeat is handled again.
        step.mouth = MouthOf(next);
        step.draws = 2;
        step.lastViseme = lastViseme;
        step.mouthAheadOfLastViseme = true;
    } else if (next >= 1 && next <= LastVisemeId && std::floor(next) == next) {
        step.mouth = MouthOf(next);
        step.draws = 2;
    } else {
        step.draws = 1;
    }
    return step;
}

int NextMovementDraw(std::mt19937& random) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return static_cast<int>(9 * uniform(random) + 1);
}

std::string MovementMouth(int draw) {
    switch (draw) {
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

} // namespace morvane
