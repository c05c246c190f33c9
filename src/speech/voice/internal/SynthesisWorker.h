#pragma once
// The thread that synthesizes a voice's texts, one after the other, and hands the converted sound and the
// placed events to the voice in chunks. A purge raises the generation: the synthesis in progress stops at
// its next block, queued texts are dropped, and chunks of older generations are left for the voice to
// discard.

#include "speech/voice/AudioFormat.h"
#include "speech/voice/internal/EspeakEngine.h"
#include "speech/voice/internal/SynthesisTimeline.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

struct SynthesisJob {
    std::uint64_t generation = 0;
    int streamNumber = 0;
    QString text;
    SynthesisRequest request;
    PcmFormat streamFormat;   // what the stream is made of
    PcmFormat playbackFormat; // what the output plays (the stream format, unless the device refuses it)
    bool deliverAudio = true; // false when nothing will play it
};

struct SynthesisChunk {
    std::uint64_t generation = 0;
    int streamNumber = 0;
    QByteArray audio; // in the playback format
    std::vector<ScheduledEvent> events;
    std::int64_t producedSamples = 0; // engine samples of the stream so far
    bool last = false;
    bool failed = false;
};

class SynthesisWorker {
public:
    explicit SynthesisWorker(EspeakEngine& engine);
    ~SynthesisWorker(); // stops the synthesis in progress and joins the thread
    SynthesisWorker(const SynthesisWorker&) = delete;
    SynthesisWorker& operator=(const SynthesisWorker&) = delete;

    std::uint64_t generation() const { return generation_.load(); }
    // Drops everything queued and stops the synthesis in progress; returns the new generation.
    std::uint64_t purge();
    void submit(SynthesisJob job);
    std::vector<SynthesisChunk> takeChunks();

private:
    void run();
    void process(const SynthesisJob& job);
    void deliver(SynthesisChunk chunk);

    EspeakEngine& engine_;
    std::atomic<std::uint64_t> generation_{1};
    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<SynthesisJob> jobs_;
    bool stopping_ = false;
    std::mutex chunksMutex_;
    std::vector<SynthesisChunk> chunks_;
    std::thread thread_;
};

} // namespace morvane
