/*
 * Replays the view's mouth steps without a view. Viseme applies decide_mouth's step and its draws.
 * MovementTick shows a movement mouth and then the resting one. Each Render moves enabled into
 * shown and current into enabled.
 */
#include "export/ViewMouthModel.h"

#include "avatar_view/MouthRules.h"

namespace morvane {

ViewMouthModel::ViewMouthModel(bool mouthClosed) : mouthClosed_(mouthClosed), random_(MovementSeed) {}

// shown must take the old enabled before enabled takes current: this keeps the one-draw lag.
void ViewMouthModel::Render() {
    shown_ = enabled_;
    enabled_ = current_;
    ++draws_;
}

void ViewMouthModel::Viseme(int next) {
    const std::optional<MouthStep> step =
        decide_mouth(static_cast<float>(next), lastViseme_, mouthAheadOfLastViseme_, mouthClosed_);
    if (!step)
        return;
    if (step->mouth)
        current_ = *step->mouth;
    lastViseme_ = step->lastViseme;
    mouthAheadOfLastViseme_ = step->mouthAheadOfLastViseme;
    // draws may be zero, so a new mouth can wait for a later draw before it shows.
    for (int draw = 0; draw < step->draws; ++draw)
        Render();
}

int ViewMouthModel::NextMovementDraw() {
    return morvane::NextMovementDraw(random_);
}

void ViewMouthModel::MovementTick(int draw) {
    if (const std::string mouth = MovementMouth(draw); !mouth.empty()) {
        current_ = mouth;
        Render();
    }
    current_ = RestingMouth;
    Render();
}

} // namespace morvane
