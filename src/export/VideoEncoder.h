#pragma once
// Writes pictures and a mono 16-bit sound into a video file through FFmpeg's libraries: H.264 with AAC in
// MP4, VP9 with Opus in WebM, chosen by the file name's extension (any letter case).
//
// Behaviour and limits: frames come at a constant rate, each an RGB picture of the size given at opening
// (a picture of another size is scaled); the sound may come in pieces of any length and is cut to the
// encoder's frames. Sizes are rounded down to even numbers, as 4:2:0 video needs. Every failure gives a
// message naming the file; after one, the encoder refuses everything else.

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace morvane {

enum class VideoContainer { Mp4, WebM };

// By the extension; none for any other name.
std::optional<VideoContainer> ContainerForFileName(const QString& fileName);

struct VideoEncoderSettings {
    QString path;           // the file written (a temporary name: the caller renames it)
    QString nameInMessages; // the name the user knows it by; the path when empty
    VideoContainer container = VideoContainer::Mp4;
    QSize size{1280, 720};
    int framesPerSecond = 30;
    int inputSampleRate = 22050;
};

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // False with error() set when the file cannot be created or an encoder is missing.
    bool Open(const VideoEncoderSettings& settings);
    // The next frame; a null picture repeats the frame before (nothing is converted again).
    bool AddFrame(const QImage& picture);
    bool AddSound(const std::int16_t* samples, std::int64_t count);
    // Flushes the encoders and writes the file's index; the file is complete when this returns true.
    bool Finish();

    const QString& error() const;
    QSize frameSize() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace morvane
