/*
 * Runs a whole export in one call. It checks the request and reserves temporary names for the
 * video and, if asked, the subtitles. It then synthesises the speech, schedules the frames,
 * creates the renderer and opens the encoder. Frames are drawn and encoded one by one, with the
 * sound interleaved, before the encoder finishes, the subtitles are written and both files are
 * renamed into place. A return before the commits leaves the PartialFile objects to delete their
 * temporaries, so nothing appears under the chosen names. The time spent speaking, drawing and
 * encoding is summed into the outcome.
 */
#include "export/VideoExport.h"

#include "export/FrameSchedule.h"
#include "export/PartialFile.h"
#include "export/VideoEncoder.h"
#include "export/WebVtt.h"
#include "speech/voice/OfflineSynthesis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace morvane {

namespace {

// completed and cancelled stay false, so only the message tells what went wrong.
ExportOutcome Failed(const QString& message) {
    ExportOutcome outcome;
    outcome.message = message;
    return outcome;
}

ExportOutcome Cancelled() {
    ExportOutcome outcome;
    outcome.cancelled = true;
    outcome.message = QStringLiteral("The export was cancelled; no file was written.");
    return outcome;
}

// The size check catches a short write such as a full disk. flush makes Qt's buffered write fail
// here, where it can be reported, instead of silently at close.
bool WriteAll(const QString& path, const QByteArray& bytes, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        error = QStringLiteral("%1: cannot be written (%2).").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

// completeBaseName keeps inner dots: "/v/a.b.mp4" gives "/v/a.b.vtt".
QString SubtitlePathFor(const QString& videoPath) {
    const QFileInfo video(videoPath);
    return video.dir().filePath(video.completeBaseName() + QStringLiteral(".vtt"));
}

ExportOutcome ExportVideo(const ExportRequest& request,
                          const std::function<void(const ExportProgress&)>& progress,
                          const std::atomic<bool>& cancel) {
    // The cheap checks come first, before anything is reserved or spoken.
    const std::optional<VideoContainer> container = ContainerForFileName(request.outputPath);
    if (!container)
        return Failed(QStringLiteral("%1: the name must end in .mp4 or .webm.").arg(request.outputPath));
    // The script is checked without its markup, so a script made only of tags counts as empty.
    if (PlainSentence(request.script).isEmpty())
        return Failed(QStringLiteral("The script is empty: there is nothing to export."));
    if (request.framesPerSecond < 1 || request.framesPerSecond > 120)
        return Failed(QStringLiteral("The frame rate must be 1 to 120 frames a second."));

    PartialFile video;
    PartialFile subtitles;
    QString error;
    if (!video.Reserve(request.outputPath, error))
        return Failed(error);
    // Both names are reserved before the slow synthesis, so an unwritable folder is reported at
    // once.
    if (request.subtitles && !subtitles.Reserve(SubtitlePathFor(request.outputPath), error))
        return Failed(error);

    // A frameCount of 0 tells the caller the voice is still speaking into memory.
    if (progress)
        progress({0, 0});
    OfflineSpeechRequest speechRequest;
    speechRequest.text = request.script;
    speechRequest.voiceIdentifier = request.voiceIdentifier;
    speechRequest.rate = request.rate;
    speechRequest.volume = request.volume;
    speechRequest.cancel = &cancel;
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };
    const Clock::time_point speakingStarted = Clock::now();
    const OfflineSpeechResult spoken = SynthesizeToMemory(speechRequest);
    const double speakingSeconds = seconds(speakingStarted);
    // The flag is checked again because cancelling may come just after synthesis returned
    // normally.
    if (spoken.cancelled || cancel.load())
        return Cancelled();
    if (!spoken.speech)
        return Failed(spoken.error);
    const OfflineSpeech& speech = *spoken.speech;
    if (speech.samples.empty())
        return Failed(QStringLiteral("The script is empty: the voice has nothing to say."));

    const std::vector<ScheduledFrame> frames =
        ScheduleFrames(speech, {request.framesPerSecond, request.mouthClosed, request.showMovements});

    std::unique_ptr<OffscreenRenderer> renderer = OffscreenRenderer::Create(request.scene, error);
    if (!renderer)
        return Failed(error);

    VideoEncoder encoder;
    VideoEncoderSettings encoding;
    encoding.path = video.temporaryPath();
    encoding.nameInMessages = request.outputPath;
    encoding.container = *container;
    encoding.size = request.scene.size;
    encoding.framesPerSecond = request.framesPerSecond;
    encoding.inputSampleRate = speech.sampleRate;
    if (!encoder.Open(encoding))
        return Failed(encoder.error());

    ExportOutcome outcome;
    outcome.speakingSeconds = speakingSeconds;
    outcome.warnings = renderer->loadWarnings();
    outcome.frameCount = static_cast<std::int64_t>(frames.size());
    const auto totalSamples = static_cast<std::int64_t>(speech.samples.size());
    std::int64_t soundWritten = 0;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        if (cancel.load())
            return Cancelled();
        QImage picture;
        // A repeat frame passes a null picture, which the encoder turns into the frame before.
        // Frame 0 is always drawn because there is nothing before it to repeat.
        if (!frames[index].repeat || index == 0) {
            const Clock::time_point drawingStarted = Clock::now();
            picture = renderer->Draw(frames[index].mouth);
            outcome.drawingSeconds += seconds(drawingStarted);
            if (picture.isNull())
                return Failed(QStringLiteral("%1: the picture could not be drawn (the OpenGL device failed).")
                                  .arg(request.outputPath));
            ++outcome.framesDrawn;
        }
        const Clock::time_point encodingStarted = Clock::now();
        if (!encoder.AddFrame(picture))
            return Failed(encoder.error());
        // The sound up to the next frame's start goes in with this frame, so the file interleaves evenly.
        const std::int64_t soundEnd = std::min(totalSamples, static_cast<std::int64_t>(index + 1) *
                                                                 speech.sampleRate / request.framesPerSecond);
        // soundEnd is the sample where the next frame starts. At 22050 Hz and 30 fps this is 735
        // after frame 0 and 1470 after frame 1. Multiplying before dividing stops rounding from
        // adding up at 24 fps, where a frame is 918.75 samples. When the sound is shorter than the
        // frames, soundEnd stops at totalSamples and no more sound is added.
        if (soundEnd > soundWritten) {
            if (!encoder.AddSound(speech.samples.data() + soundWritten, soundEnd - soundWritten))
                return Failed(encoder.error());
            soundWritten = soundEnd;
        }
        outcome.encodingSeconds += seconds(encodingStarted);
        if (progress)
            progress({static_cast<std::int64_t>(index + 1), outcome.frameCount});
    }
    // Sound still left after the last frame goes in whole, before the encoder is flushed.
    if (soundWritten < totalSamples &&
        !encoder.AddSound(speech.samples.data() + soundWritten, totalSamples - soundWritten))
        return Failed(encoder.error());
    // This is the last cancel check: once Finish starts, the export runs to the end.
    if (cancel.load())
        return Cancelled();
    const Clock::time_point finishingStarted = Clock::now();
    if (!encoder.Finish())
        return Failed(encoder.error());
    outcome.encodingSeconds += seconds(finishingStarted);
    // The subtitles are written only after the video is encoded, and to their temporary name.
    if (request.subtitles) {
        const QString document = WebVttDocument(SentenceCues(request.script, speech));
        if (!WriteAll(subtitles.temporaryPath(), document.toUtf8(), error))
            return Failed(error);
    }
    // The video is renamed before the subtitles, so the .vtt never appears ahead of its video.
    if (!video.Commit(error))
        return Failed(error);
    if (request.subtitles) {
        if (!subtitles.Commit(error))
            return Failed(error);
        outcome.subtitlePath = SubtitlePathFor(request.outputPath);
    }
    outcome.completed = true;
    // The length comes from the frames: 90 frames at 30 fps give 3.0 seconds.
    outcome.videoSeconds = static_cast<double>(outcome.frameCount) / request.framesPerSecond;
    return outcome;
}

} // namespace morvane
