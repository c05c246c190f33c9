#pragma once
// Which mouth each frame of the video shows, from the voice's viseme events placed on the sound's clock and
// the view's movement timer ticking on the same clock.
//
// A frame shows every event that falls before the next frame begins: the picture is never later than its
// sound and at most one frame early (33 ms at 30 frames a second, inside the 45 ms a viewer accepts; a
// mouth late by more than 15 ms is noticed). A frame whose mouth is the one before's is marked as a
// repeat: nothing changes in the scene, so it is not drawn again.

#include "speech/voice/OfflineSynthesis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

struct ScheduledFrame {
    std::string mouth;
    bool repeat = false;
};

struct FrameScheduleOptions {
    int framesPerSecond = 30;
    bool mouthClosed = false;
    bool showMovements = false;
};

// Frames until the sound ends (the last one may run past it by less than a frame).
std::vector<ScheduledFrame> ScheduleFrames(const OfflineSpeech& speech, const FrameScheduleOptions& options);

// How many frames a sound of that many samples takes.
std::int64_t FrameCountFor(std::int64_t samples, int sampleRate, int framesPerSecond);

} // namespace morvane
