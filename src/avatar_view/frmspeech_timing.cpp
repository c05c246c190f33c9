// What a new mouth costs: the time from the voice's viseme reaching the view until the frame showing the
// mouth has been presented. The voice raises its events that much before their sound, so the mouth is on
// screen when the sound is heard.
#include "avatar_view/frmspeech.h"

#include <cmath>

namespace morvane {

namespace {
// A new mouth is drawn by one frame and shown by the next (the enabled mouth changes after each draw).
constexpr int FramesPerMouthChange = 2;
// Before anything has been drawn: about two frames of the rig on a software renderer.
constexpr int DefaultMouthDrawCostMilliseconds = 30;
} // namespace

frmspeech::MouthChangeTimer::MouthChangeTimer(frmspeech& view)
    : view_(view), framesBefore_(view.framesDrawn_), started_(std::chrono::steady_clock::now()) {}

frmspeech::MouthChangeTimer::~MouthChangeTimer() {
    // One frame only (silence with the mouth left open, a number that is no viseme) changes no mouth; it is
    // not the cost of a new one.
    if (view_.framesDrawn_ - framesBefore_ == FramesPerMouthChange)
        view_.mouthCost_.Add(std::chrono::steady_clock::now() - started_);
}

int frmspeech::MouthDrawCostMilliseconds() const {
    if (!mouthCost_.Empty())
        return static_cast<int>(std::ceil(mouthCost_.Milliseconds()));
    if (!frameCost_.Empty())
        return static_cast<int>(std::ceil(FramesPerMouthChange * frameCost_.Milliseconds()));
    return DefaultMouthDrawCostMilliseconds;
}

} // namespace morvane
