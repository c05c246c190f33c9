#pragma once
// A video file read back with the same FFmpeg libraries that wrote it: every picture (as RGB) and the
// sound (mono, at the rate asked for), with the codecs and the container's duration.

#include <QImage>
#include <QString>

#include <vector>

namespace morvane {

struct DecodedVideo {
    QString error; // empty when the file was read
    QString videoCodec, audioCodec, container;
    double durationSeconds = 0; // the container's
    double framesPerSecond = 0;
    std::vector<QImage> frames;
    std::vector<float> sound;
};

DecodedVideo DecodeVideo(const QString& path, int soundRate);

} // namespace morvane
