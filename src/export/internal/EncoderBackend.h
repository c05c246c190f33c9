#pragma once
// What VideoEncoder asks of the encoding module. FFmpeg's libraries (and the hundred codec libraries they
// bring) are loaded only when a video is exported, not with every start of the program, so the encoder
// lives in a module of its own that hands out one of these.

#include "export/VideoEncoder.h"

#include <cstdint>
#include <memory>

namespace morvane::detail {

class EncoderBackend {
public:
    virtual ~EncoderBackend() = default;
    virtual bool Open(const VideoEncoderSettings& settings) = 0;
    virtual bool AddFrame(const QImage& picture) = 0;
    virtual bool AddSound(const std::int16_t* samples, std::int64_t count) = 0;
    virtual bool Finish() = 0;
    virtual const QString& error() const = 0;
    virtual QSize frameSize() const = 0;
};

// The module's file name (beside the program) and its one entry point, which fills `made`.
inline constexpr const char* EncoderModuleName = "morvane-ffmpeg-encoder.so";
inline constexpr const char* EncoderEntryPoint = "morvane_make_video_encoder";
using MakeEncoderFunction = void (*)(std::unique_ptr<EncoderBackend>* made);

} // namespace morvane::detail
