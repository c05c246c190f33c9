/*
 * Synthesizes queued jobs one at a time on a single thread. submit queues a job and wakes run,
 * which takes jobs in order and skips any whose generation is no longer current. process gives the
 * engine a ChunkingListener: it places each block's events through SynthesisTimeline, converts the
 * sound and appends a chunk to the list that takeChunks empties under its own mutex. purge and the
 * destructor raise the generation under the jobs mutex; the listener sees this at its next block
 * and stops.
 */
#include "speech/voice/internal/SynthesisWorker.h"

#include <memory>

namespace morvane {
namespace {

class ChunkingListener : public EngineListener {
public:
    ChunkingListener(const SynthesisJob& job, EspeakEngine& engine,
                     const std::atomic<std::uint64_t>& generation,
                     std::function<void(SynthesisChunk)> deliver)
        : job_(job), generation_(generation), deliver_(std::move(deliver)),
          timeline_(job.text, engine.sampleRate(), [&engine](const std::string& identifier) {
              const QString id = QString::fromStdString(identifier);
              if (const EngineVoice* voice = engine.findVoice(id))
                  return VoiceToken(*voice);
              // A voice the engine cannot find still gets a token, built from its identifier
              // alone.
              SpObjectToken unknown;
              unknown.Id = id;
              unknown.Description = id;
              unknown.Category = SpeechTokenCategory::Voice;
              return unknown;
          }) {
        // The engine produces mono 16-bit sound at its own rate. It is converted to the stream
        // format, and then to the playback format only when the two differ.
        const PcmFormat source{engine.sampleRate(), 1, 16};
        if (job.deliverAudio) {
            toStream_ = std::make_unique<PcmConverter>(source, job.streamFormat);
            if (!(job.playbackFormat == job.streamFormat))
                toPlayback_ = std::make_unique<PcmConverter>(job.streamFormat, job.playbackFormat);
        }
    }

    void onStarted(const std::string& voiceIdentifier) override { timeline_.start(voiceIdentifier); }

    bool onSynthesized(const std::int16_t* samples, int count, const std::vector<EngineEvent>& events,
                       const std::string& currentVoiceIdentifier) override {
        // Once a purge has raised the generation this returns false, so the block is neither
        // placed nor delivered and the synthesis stops here.
        if (generation_.load() != job_.generation)
            return false;
        timeline_.addBlock(samples, count, events, currentVoiceIdentifier);
        SynthesisChunk chunk = makeChunk(samples, count, false);
        // Blocks that yield neither sound nor events are not delivered. The final chunk from
        // finish always is, so the voice always learns where the stream ends.
        if (!chunk.audio.isEmpty() || !chunk.events.empty())
            deliver_(std::move(chunk));
        return true;
    }

    void finish(bool failed) {
        timeline_.finish();
        SynthesisChunk chunk = makeChunk(nullptr, 0, true);
        chunk.failed = failed;
        deliver_(std::move(chunk));
    }

private:
    SynthesisChunk makeChunk(const std::int16_t* samples, int count, bool last) {
        SynthesisChunk chunk;
        chunk.generation = job_.generation;
        chunk.streamNumber = job_.streamNumber;
        chunk.events = timeline_.takeEvents();
        chunk.producedSamples = timeline_.producedSamples();
        chunk.last = last;
        // The last call passes no samples and zero bytes, which still lets the converters flush
        // what they hold. Each sample is two bytes, so 512 samples are 1024 bytes.
        if (toStream_ && (count > 0 || last)) {
            QByteArray audio = toStream_->convert(reinterpret_cast<const char*>(samples),
                                                  samples ? static_cast<std::int64_t>(count) * 2 : 0, last);
            if (toPlayback_)
                audio = toPlayback_->convert(audio.constData(), audio.size(), last);
            chunk.audio = std::move(audio);
        }
        return chunk;
    }

    // A reference to the job of process, which outlives this listener.
    const SynthesisJob& job_;
    const std::atomic<std::uint64_t>& generation_;
    std::function<void(SynthesisChunk)> deliver_;
    SynthesisTimeline timeline_;
    std::unique_ptr<PcmConverter> toStream_;
    std::unique_ptr<PcmConverter> toPlayback_;
};

} // namespace

SynthesisWorker::SynthesisWorker(EspeakEngine& engine) : engine_(engine), thread_([this] { run(); }) {}

SynthesisWorker::~SynthesisWorker() {
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = true;
        jobs_.clear();
        // Raising the generation makes a synthesis in progress stop at its next block, so the join
        // below does not wait for a whole text.
        ++generation_;
    }
    jobsChanged_.notify_all();
    thread_.join();
}

std::uint64_t SynthesisWorker::purge() {
    std::lock_guard lock(jobsMutex_);
    jobs_.clear();
    // Only jobs submitted with this returned generation will run.
    return ++generation_;
}

void SynthesisWorker::submit(SynthesisJob job) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_one();
}

std::vector<SynthesisChunk> SynthesisWorker::takeChunks() {
    std::lock_guard lock(chunksMutex_);
    std::vector<SynthesisChunk> taken;
    taken.swap(chunks_);
    return taken;
}

void SynthesisWorker::deliver(SynthesisChunk chunk) {
    std::lock_guard lock(chunksMutex_);
    chunks_.push_back(std::move(chunk));
}

void SynthesisWorker::run() {
    for (;;) {
        SynthesisJob job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A job queued before a purge carries an older generation and is dropped here.
        if (job.generation == generation_.load())
            process(job);
    }
}

void SynthesisWorker::process(const SynthesisJob& job) {
    ChunkingListener listener(job, engine_, generation_,
                              [this](SynthesisChunk chunk) { deliver(std::move(chunk)); });
    const SynthesisOutcome outcome = engine_.synthesize(job.request, listener);
    // An aborted or purged synthesis gets no final chunk.
    if (outcome == SynthesisOutcome::Aborted || generation_.load() != job.generation)
        return;
    listener.finish(outcome == SynthesisOutcome::Failed);
}

} // namespace morvane
