#include "export/ViewMouthModel.h"

namespace morvane {

namespace {
constexpr int LastVisemeId = 21;
// The seed the view's movement generator starts from (it is never seeded from the clock).
constexpr std::mt19937::result_type MovementSeed = 5489u;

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
} // namespace

ViewMouthModel::ViewMouthModel(bool mouthClosed) : mouthClosed_(mouthClosed), random_(MovementSeed) {}

void ViewMouthModel::Render() {
    shown_ = enabled_;
    enabled_ = current_;
    ++draws_;
}

void ViewMouthModel::Viseme(int next) {
    if (next == lastViseme_ && !mouthAheadOfLastViseme_)
        return;
    if (next == 0) {
        if (mouthClosed_) {
            current_ = "mo";
            Render();
        }
    } else if (next == 5 || next == 12) {
        current_ = "m" + std::to_string(next);
        mouthAheadOfLastViseme_ = true;
        Render();
        Render();
        return;
    } else if (next >= 1 && next <= LastVisemeId) {
        current_ = "m" + std::to_string(next);
        Render();
    } else {
        lastViseme_ = next;
        mouthAheadOfLastViseme_ = false;
        Render();
        return;
    }
    lastViseme_ = next;
    mouthAheadOfLastViseme_ = false;
    Render();
}

int ViewMouthModel::NextMovementDraw() {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return static_cast<int>(9 * uniform(random_) + 1);
}

void ViewMouthModel::MovementTick(int draw) {
    if (const std::string mouth = MovementMouth(draw); !mouth.empty()) {
        current_ = mouth;
        Render();
    }
    current_ = "mo";
    Render();
}

} // namespace morvane
