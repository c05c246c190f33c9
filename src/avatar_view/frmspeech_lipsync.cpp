// Choosing the mouth: viseme ids from the voice, and the small random movements.
#include "avatar_view/AvatarState.h"
#include "avatar_view/MouthRules.h"
#include "avatar_view/frmspeech.h"

#include <QCoreApplication>

namespace morvane {

void frmspeech::decide_viseme() {
    // decide_mouth takes the next viseme, the last one, whether the mouth is ahead of it and
    // MouthClosed. An empty result changes no state and draws nothing.
    const std::optional<MouthStep> step =
        decide_mouth(NextViseme, LastViseme, mouthAheadOfLastViseme_, MouthClosed);
    if (!step)
        return;
    // Created only after that return, so only calls that may draw are timed. It counts the frames
    // drawn before its destructor runs.
    const MouthChangeTimer timing(*this);
    if (step->mouth)
        CurrentMouth = *step->mouth;
    LastViseme = step->lastViseme;
    mouthAheadOfLastViseme_ = step->mouthAheadOfLastViseme;
    for (int draw = 0; draw < step->draws; ++draw)
        RenderScene();
}

void frmspeech::MovementTick() {
    const int r = NextMovementDraw(random_);
    lastMovementDraw_ = r;
    if (const std::string mouth = MovementMouth(r); !mouth.empty()) {
        CurrentMouth = mouth;
        RenderScene();
    }
    // Lets the movement mouth's frame be handled before the resting mouth replaces it.
    QCoreApplication::processEvents();
    CurrentMouth = RestingMouth;
    RenderScene();
}

} // namespace morvane
