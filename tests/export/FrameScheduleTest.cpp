// Each frame's mouth on the sound's clock: a frame shows what happened before the next frame begins (never
// later than its sound, at most a frame early), a viseme overtaken within its frame never shows, silence
// keeps the last mouth unless Mouth Closed, unchanged frames are marked as repeats, and movements happen
// on whole seconds of the sound.
#include "export/FrameSchedule.h"
#include "SpeechEvents.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using test::Viseme;

// 3000 samples a second: at 30 frames a second, a frame is exactly 100 samples.
OfflineSpeech Sound(std::int64_t samples, std::vector<OfflineSpeechEvent> events) {
    return test::SilentSpeech(3000, samples, std::move(events));
}

std::vector<std::string> Mouths(const std::vector<ScheduledFrame>& frames) {
    std::vector<std::string> mouths;
    for (const ScheduledFrame& frame : frames)
        mouths.push_back(frame.mouth);
    return mouths;
}

TEST(FrameSchedule, FramesShowTheVisemesOfTheirTimeWithRepeatsMarked) {
    const OfflineSpeech speech = Sound(
        650, {Viseme(0, 0), Viseme(150, 2), Viseme(250, 4), Viseme(280, 6), Viseme(420, 6), Viseme(530, 0)});
    struct Case {
        bool mouthClosed;
        std::vector<std::string> mouths;
        std::vector<bool> repeats;
    } cases[] = {
        {false, {"mo", "m2", "m6", "m6", "m6", "m6", "m6"}, {false, false, false, true, true, true, true}},
        {true, {"mo", "m2", "m6", "m6", "m6", "mo", "mo"}, {false, false, false, true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouthClosed);
        const std::vector<ScheduledFrame> frames = ScheduleFrames(speech, {30, c.mouthClosed, false});
        EXPECT_EQ(Mouths(frames), c.mouths);
        std::vector<bool> repeats;
        for (const ScheduledFrame& frame : frames)
            repeats.push_back(frame.repeat);
        EXPECT_EQ(repeats, c.repeats);
    }
}

TEST(FrameSchedule, MovementsHappenOnWholeSecondsOfTheSound) {
    const std::vector<ScheduledFrame> frames = ScheduleFrames(Sound(20 * 3000, {}), {30, false, true});
    ASSERT_EQ(frames.size(), 600u);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(frames[i].mouth, "mo") << i;
    int changes = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i].mouth != frames[i - 1].mouth) {
            EXPECT_EQ(i % 30, 0u) << "a change at frame " << i;
            ++changes;
        }
    EXPECT_GT(changes, 0);
    // Without movements nothing changes at all.
    for (const ScheduledFrame& frame : ScheduleFrames(Sound(4 * 3000, {}), {30, false, false}))
        EXPECT_EQ(frame.mouth, "mo");
}

TEST(FrameSchedule, TheVideoCoversTheSoundToWithinAFrame) {
    EXPECT_EQ(FrameCountFor(0, 22050, 30), 0);
    EXPECT_EQ(FrameCountFor(22050, 22050, 30), 30);
    EXPECT_EQ(FrameCountFor(22051, 22050, 30), 31);
    EXPECT_EQ(FrameCountFor(735, 22050, 30), 1);
    EXPECT_EQ(FrameCountFor(736, 22050, 30), 2);
}

} // namespace
} // namespace morvane
