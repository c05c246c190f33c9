/*
 * Turns a synthesised sound and its events into one mouth per video frame. It replays viseme
 * events and movement ticks in sample order through a mouth model, then records what the model
 * shows at each frame boundary.
 */
#include "export/FrameSchedule.h"

#include "avatar_view/MouthRules.h"
#include "export/ViewMouthModel.h"

#include <cstddef>

namespace morvane {

std::int64_t FrameCountFor(std::int64_t samples, int sampleRate, int framesPerSecond) {
    if (samples <= 0 || sampleRate <= 0 || framesPerSecond <= 0)
        return 0;
    // The count rounds up, so a partial last frame still counts: 48000 samples at 48000 Hz and 30
    // fps give 30 frames, and 48001 give 31.
    return (samples * framesPerSecond + sampleRate - 1) / sampleRate;
}

std::vector<ScheduledFrame> ScheduleFrames(const OfflineSpeech& speech, const FrameScheduleOptions& options) {
    const std::int64_t frameCount = FrameCountFor(static_cast<std::int64_t>(speech.samples.size()),
                                                  speech.sampleRate, options.framesPerSecond);
    std::vector<ScheduledFrame> frames;
    frames.reserve(static_cast<std::size_t>(frameCount));
    ViewMouthModel model(options.mouthClosed);
    std::size_t nextEvent = 0;
    std::int64_t nextTick = 1; // in movement intervals from the start
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        // Everything before the next frame's start, in samples (exact integer arithmetic: no drift).
        const std::int64_t end = (frame + 1) * speech.sampleRate / options.framesPerSecond;
        for (;;) {
            // Tick n falls n movement intervals after the start, converted from milliseconds to
            // samples; -1 turns ticks off when movements are hidden.
            const std::int64_t tickSample =
                options.showMovements ? nextTick * MovementIntervalMs * speech.sampleRate / 1000 : -1;
            // Events other than visemes are passed over and never touch the model.
            while (nextEvent < speech.events.size() &&
                   speech.events[nextEvent].kind != OfflineSpeechEvent::Kind::Viseme)
                ++nextEvent;
            const bool eventDue = nextEvent < speech.events.size() && speech.events[nextEvent].sample < end;
            const bool tickDue = tickSample >= 0 && tickSample < end;
            if (!eventDue && !tickDue)
                break;
            // Whichever is earlier is applied first, and on the same sample the event wins. The
            // loop repeats until neither falls before end.
            if (eventDue && (!tickDue || speech.events[nextEvent].sample <= tickSample)) {
                model.Viseme(speech.events[nextEvent].visemeId);
                ++nextEvent;
            } else {
                model.MovementTick(model.NextMovementDraw());
                ++nextTick;
            }
        }
        ScheduledFrame scheduled;
        scheduled.mouth = model.Shown();
        // Only the previous frame's mouth is compared, so the first frame is never a repeat.
        scheduled.repeat = !frames.empty() && frames.back().mouth == scheduled.mouth;
        frames.push_back(std::move(scheduled));
    }
    return frames;
}

} // namespace morvane
