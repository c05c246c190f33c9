// The playback scheduler on its own, timed by its silent clock (no output: no audio server needed): a
// stream's events in the order of their sound between its start and its end, a purge that ends a started
// stream with silence, a pause that holds the events, a listener that yields and receives the events due
// meanwhile, and a listener that destroys the scheduler.
#include "speech/voice/internal/PlaybackScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr int EngineRate = 22050;

std::int64_t SampleAtMilliseconds(int milliseconds) {
    return static_cast<std::int64_t>(milliseconds) * EngineRate / 1000;
}

ScheduledEvent VisemeAt(int milliseconds, int next) {
    ScheduledEvent event;
    event.kind = SpeechEventKind::Viseme;
    event.sample = SampleAtMilliseconds(milliseconds);
    event.nextId = next;
    return event;
}

struct Recorder : PlaybackListener {
    std::vector<std::string> log;
    QElapsedTimer clock;
    std::vector<qint64> raisedAt; // milliseconds since the recorder was made, one per entry
    int depth = 0;                // EventDue calls running
    std::vector<int> depthAt;     // depth when each entry was made
    std::function<bool(const ScheduledEvent&)> onEvent;

    Recorder() { clock.start(); }
    void add(std::string entry) {
        log.push_back(std::move(entry));
        raisedAt.push_back(clock.elapsed());
        depthAt.push_back(depth);
    }
    void DeliverChunks() override {}
    bool StreamStarted(int stream) override {
        add("start " + std::to_string(stream));
        return true;
    }
    bool EventDue(const ScheduledEvent& event, int, qint64 position) override {
        add("viseme " + std::to_string(event.nextId) + " at " + std::to_string(position));
        ++depth;
        const bool alive = onEvent ? onEvent(event) : true;
        --depth;
        return alive;
    }
    bool StreamCutShort(int stream, qint64, int, int currentViseme) override {
        add("cut " + std::to_string(stream) + " from " + std::to_string(currentViseme));
        return true;
    }
    bool StreamEnded(int stream, qint64, bool moreQueued) override {
        add("end " + std::to_string(stream) + (moreQueued ? " more" : ""));
        return true;
    }
};

class Scheduler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "voice-scheduler";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    // A stream with no output: the silent clock times it. Its events and its whole length come at once.
    static PlaybackStream SilentStream(int number) {
        PlaybackStream stream;
        stream.number = number;
        stream.streamFormat = stream.playbackFormat = EnginePcmFormat();
        return stream;
    }
    static bool RunUntil(const std::function<bool()>& done, int milliseconds = 5000) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    static void RunFor(int milliseconds) {
        RunUntil([] { return false; }, milliseconds);
    }

    Recorder listener_;
    // No event lead of its own: the scheduler's slack alone.
    std::unique_ptr<PlaybackScheduler> scheduler_ =
        std::make_unique<PlaybackScheduler>(listener_, EngineRate, 0);
};

// Stream positions are bytes of the stream's format (22 kHz 16-bit mono: two per engine sample).
TEST_F(Scheduler, RaisesAStreamsEventsInTheOrderOfTheirSoundBetweenItsStartAndItsEnd) {
    scheduler_->Enqueue(SilentStream(1));
    scheduler_->Enqueue(SilentStream(2));
    scheduler_->AddChunk(1, {}, {VisemeAt(0, 4), VisemeAt(100, 7), VisemeAt(200, 0)}, true,
                         SampleAtMilliseconds(300));
    scheduler_->AddChunk(2, {}, {VisemeAt(50, 3)}, true, SampleAtMilliseconds(100));
    scheduler_->AddChunk(3, {}, {VisemeAt(0, 9)}, true, 1); // not queued: ignored
    ASSERT_TRUE(RunUntil([&] { return !scheduler_->Busy(); }));
    const std::vector<std::string> expected{"start 1",          "viseme 4 at 0", "viseme 7 at 4410",
                                            "viseme 0 at 8820", "end 1 more",    "start 2",
                                            "viseme 3 at 2204", "end 2"};
    EXPECT_EQ(listener_.log, expected);
    // Timed by the clock, not raised all at once: the stream's last viseme comes about 200 ms after its
    // first (a loose bound: machines are noisy).
    EXPECT_GE(listener_.raisedAt[3] - listener_.raisedAt[1], 150);
}

TEST_F(Scheduler, APurgeEndsAStartedStreamWithSilenceOnTheNextTurnAndDropsTheRest) {
    scheduler_->Enqueue(SilentStream(1));
    scheduler_->AddChunk(1, {}, {VisemeAt(0, 4), VisemeAt(1000, 7)}, true, SampleAtMilliseconds(1500));
    scheduler_->Enqueue(SilentStream(2));
    ASSERT_TRUE(RunUntil([&] { return listener_.log.size() == 2; }));
    scheduler_->Purge();
    EXPECT_EQ(listener_.log.size(), 2u) << "nothing is raised inside the purge";
    EXPECT_TRUE(scheduler_->Busy());
    ASSERT_TRUE(RunUntil([&] { return !scheduler_->Busy(); }));
    RunFor(50);
    EXPECT_EQ(listener_.log, (std::vector<std::string>{"start 1", "viseme 4 at 0", "cut 1 from 4", "end 1"}));
}

TEST_F(Scheduler, APauseHoldsTheEventsAndResumeGoesOnWhereItStopped) {
    scheduler_->Enqueue(SilentStream(1));
    scheduler_->AddChunk(1, {}, {VisemeAt(0, 4), VisemeAt(200, 7)}, true, SampleAtMilliseconds(250));
    ASSERT_TRUE(RunUntil([&] { return listener_.log.size() == 2; }));
    scheduler_->Pause();
    EXPECT_TRUE(scheduler_->IsPaused());
    RunFor(600);
    EXPECT_EQ(listener_.log.size(), 2u) << "paused, yet the events went on";
    scheduler_->Resume();
    ASSERT_TRUE(RunUntil([&] { return !scheduler_->Busy(); }));
    EXPECT_EQ(listener_.log,
              (std::vector<std::string>{"start 1", "viseme 4 at 0", "viseme 7 at 8820", "end 1"}));
}

TEST_F(Scheduler, AListenerThatYieldsReceivesTheEventsDueMeanwhileInOrder) {
    bool yielded = false;
    listener_.onEvent = [&](const ScheduledEvent& event) {
        if (event.nextId == 4 && !yielded) {
            yielded = true;
            RunFor(150); // as the window's viseme handler lets pending events run
        }
        return true;
    };
    scheduler_->Enqueue(SilentStream(1));
    scheduler_->AddChunk(1, {}, {VisemeAt(0, 4), VisemeAt(20, 5), VisemeAt(40, 6)}, true,
                         SampleAtMilliseconds(60));
    ASSERT_TRUE(RunUntil([&] { return !scheduler_->Busy(); }));
    ASSERT_EQ(listener_.log.size(), 5u);
    EXPECT_EQ(listener_.log[2], "viseme 5 at 882");
    EXPECT_EQ(listener_.log[3], "viseme 6 at 1764");
    EXPECT_EQ(listener_.depthAt[2], 1) << "raised inside the first handler's yield";
    EXPECT_EQ(listener_.depthAt[3], 1);
    EXPECT_EQ(listener_.log[4], "end 1");
}

TEST_F(Scheduler, AListenerThatDestroysTheSchedulerStopsItThere) {
    listener_.onEvent = [&](const ScheduledEvent&) {
        scheduler_.reset();
        return false;
    };
    scheduler_->Enqueue(SilentStream(1));
    scheduler_->AddChunk(1, {}, {VisemeAt(0, 4), VisemeAt(0, 5)}, true, SampleAtMilliseconds(10));
    ASSERT_TRUE(RunUntil([&] { return scheduler_ == nullptr; }));
    RunFor(50);
    EXPECT_EQ(listener_.log, (std::vector<std::string>{"start 1", "viseme 4 at 0"}));
}

} // namespace
} // namespace morvane
