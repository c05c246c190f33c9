/*
 * Decodes a media file with FFmpeg into RGB32 pictures and one mono float sound track resampled to
 * soundRate, and records the container name, both codec names, the duration and the frame rate.
 * OpenStream finds the best stream of a type and opens a decoder for it; DecodeVideo needs both a
 * video and an audio stream, and otherwise returns only an error text. Packets are read in file
 * order and sent to their stream's decoder, which is drained of every ready frame after each
 * packet. At the end each decoder gets a null packet and is drained once more.
 */
#include "DecodedVideo.h"

#include "export/ffmpeg/FfmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace morvane {

using namespace detail;

namespace {

// index stays -1 until a stream of the wanted type is found.
struct Stream {
    int index = -1;
    CodecContextPtr codec;
};

// Gives false when there is no such stream, no decoder for its codec, or the parameters cannot be
// copied or the decoder cannot be opened. The context is reset before the decoder check, so a
// failed stream may still hold a context.
bool OpenStream(AVFormatContext* format, AVMediaType type, Stream& stream) {
    stream.index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (stream.index < 0)
        return false;
    const AVCodecParameters* parameters = format->streams[stream.index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    stream.codec.reset(avcodec_alloc_context3(decoder));
    return decoder && stream.codec && avcodec_parameters_to_context(stream.codec.get(), parameters) >= 0 &&
           avcodec_open2(stream.codec.get(), decoder, nullptr) >= 0;
}

} // namespace

DecodedVideo DecodeVideo(const QString& path, int soundRate) {
    DecodedVideo decoded;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        decoded.error = QStringLiteral("cannot open ") + path;
        return decoded;
    }
    InputFormatPtr format(opened);
    avformat_find_stream_info(format.get(), nullptr);
    decoded.container = QString::fromUtf8(format->iformat->name);
    // The duration is in AV_TIME_BASE units, so 2500000 gives 2.5 seconds; zero or negative values
    // give 0.
    decoded.durationSeconds = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    Stream video, audio;
    if (!OpenStream(format.get(), AVMEDIA_TYPE_VIDEO, video) ||
        !OpenStream(format.get(), AVMEDIA_TYPE_AUDIO, audio)) {
        decoded.error = QStringLiteral("a video and a sound stream are expected in ") + path;
        return decoded;
    }
    decoded.videoCodec = QString::fromUtf8(avcodec_get_name(video.codec->codec_id));
    decoded.audioCodec = QString::fromUtf8(avcodec_get_name(audio.codec->codec_id));
    decoded.framesPerSecond = av_q2d(format->streams[video.index]->avg_frame_rate);

    // The converter takes whatever layout, sample format and rate the audio decoder gives and
    // produces mono 32-bit floats at soundRate.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* converter = nullptr;
    swr_alloc_set_opts2(&converter, &mono, AV_SAMPLE_FMT_FLT, soundRate, &audio.codec->ch_layout,
                        audio.codec->sample_fmt, audio.codec->sample_rate, 0, nullptr);
    ResamplePtr resample(converter);
    swr_init(resample.get());
    ScalePtr scale;

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    auto drain = [&](Stream& stream) {
        while (avcodec_receive_frame(stream.codec.get(), frame.get()) >= 0) {
            if (&stream == &video) {
                QImage picture(frame->width, frame->height, QImage::Format_RGB32);
                // sws_getCachedContext gets the old context back and returns it unchanged when the
                // size and format match, so the scaler is rebuilt only when frames change.
                scale.reset(sws_getCachedContext(
                    scale.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                    frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
                std::uint8_t* planes[] = {picture.bits()};
                const int strides[] = {static_cast<int>(picture.bytesPerLine())};
                sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
                decoded.frames.push_back(std::move(picture));
            } else {
                // room is an upper bound on the output for this frame; because the output is mono,
                // each output sample is exactly one float, and only the first got of them are
                // kept.
                const int room = swr_get_out_samples(resample.get(), frame->nb_samples);
                std::vector<float> piece(static_cast<std::size_t>(std::max(room, 0)));
                auto* out = reinterpret_cast<std::uint8_t*>(piece.data());
                const int got =
                    swr_convert(resample.get(), &out, room,
                                const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                if (got > 0)
                    decoded.sound.insert(decoded.sound.end(), piece.begin(), piece.begin() + got);
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Packets of any other stream are ignored, and every packet is unreferenced before the
        // next read.
        Stream* stream = packet->stream_index == video.index   ? &video
                         : packet->stream_index == audio.index ? &audio
                                                               : nullptr;
        if (stream && avcodec_send_packet(stream->codec.get(), packet.get()) >= 0)
            drain(*stream);
        av_packet_unref(packet.get());
    }
    // A null packet tells each decoder that input has ended, so the frames it still holds are
    // drained.
    avcodec_send_packet(video.codec.get(), nullptr);
    drain(video);
    avcodec_send_packet(audio.codec.get(), nullptr);
    drain(audio);
    return decoded;
}

} // namespace morvane
