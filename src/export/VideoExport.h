#pragma once
// A talk made into a video file: the script synthesised into memory with the voice's settings, each frame's
// mouth decided by the view's own rules on the sound's clock, frames drawn offscreen (a frame identical to
// the one before is not drawn again), and everything encoded by FFmpeg's libraries. The file appears under
// its name only when complete; with subtitles, a WebVTT file of the same name appears beside it.
//
// Faults (an output folder that does not exist or cannot be written, a full disk, an empty script, no
// device or encoder) and cancellation end the export with a message and no file under the chosen names.
// Runs on the calling thread; the progress callback is called after every frame and may let events run.

#include "export/OffscreenRenderer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace morvane {

struct ExportRequest {
    QString outputPath;      // .mp4 or .webm
    QString script;          // read as SSML, as the talk reads it
    QString voiceIdentifier; // empty: the engine's default
    int rate = 0;
    int volume = 100;
    RenderedScene scene;
    int framesPerSecond = 30;
    bool mouthClosed = false;
    bool showMovements = false;
    bool subtitles = false;
};

struct ExportProgress {
    std::int64_t framesDone = 0;
    std::int64_t frameCount = 0; // 0 while the voice is still speaking into memory
};

struct ExportOutcome {
    bool completed = false;
    bool cancelled = false;
    QString message; // what went wrong; empty on success
    std::int64_t frameCount = 0;
    std::int64_t framesDrawn = 0;
    double videoSeconds = 0;
    QString subtitlePath; // when written
    QString warnings;     // rig files that could not be loaded (their part is not drawn), one a line
    // Where the time went, in seconds of work (the benchmark reports them).
    double speakingSeconds = 0, drawingSeconds = 0, encodingSeconds = 0;
};

ExportOutcome ExportVideo(const ExportRequest& request,
                          const std::function<void(const ExportProgress&)>& progress,
                          const std::atomic<bool>& cancel);

// The WebVTT file written beside a video.
QString SubtitlePathFor(const QString& videoPath);

} // namespace morvane
