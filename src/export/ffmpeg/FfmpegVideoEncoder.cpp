// The encoding module: pictures and sound into H.264/AAC in MP4 or VP9/Opus in WebM with FFmpeg's
// libraries.
#include "export/ffmpeg/FfmpegHandles.h"
#include "export/internal/EncoderBackend.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace morvane {

using namespace detail;

namespace {

// av_audio_fifo_free takes the pointer itself rather than its address, unlike most of the deleters
// in FfmpegHandles.h.
struct AudioFifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;

// A sound rate every one of our audio encoders takes (Opus takes nothing else).
constexpr int EncodedSampleRate = 48000;
// Quality over size for the picture: a talking head is mostly still, so even a low factor stays small.
constexpr const char* H264Crf = "20";
// x264's "veryfast" keeps within the real-time budget on two cores while still using the mostly static
// picture well; slower presets gain little on such content.
constexpr const char* H264Preset = "veryfast";

} // namespace

// Turns a stream of pictures and 16-bit mono sound into one MP4 (H.264 with AAC) or WebM (VP9 with
// Opus) file. Calls must go Open, then any mix of AddFrame and AddSound, then Finish. After the
// first failure every call returns false.
class FfmpegVideoEncoder final : public EncoderBackend {
public:
    FfmpegVideoEncoder();
    ~FfmpegVideoEncoder() override;
    bool Open(const VideoEncoderSettings& settings) override;
    bool AddFrame(const QImage& picture) override;
    bool AddSound(const std::int16_t* samples, std::int64_t count) override;
    bool Finish() override;
    const QString& error() const override;
    QSize frameSize() const override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Holds all FFmpeg state behind the public class. The format context owns both streams, so
// videoStream and audioStream are plain pointers into it.
class FfmpegVideoEncoder::Impl {
public:
    // Keeps only the first message, so the root cause survives the failures that follow it. It
    // always returns false, so callers can write return fail(...). For example: "clip.mp4: cannot
    // create the file (No such file or directory)".
    bool fail(const QString& message) {
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(
                settings.nameInMessages.isEmpty() ? settings.path : settings.nameInMessages, message);
        return false;
    }
    bool fail(const QString& what, int code) {
        return fail(what + QStringLiteral(" (") + AvErrorText(code) + ')');
    }

    bool openVideo();
    bool openAudio();
    bool writePackets(AVCodecContext* codec, AVStream* stream);
    bool sendAudio(bool flushing);
    bool encodeAudioFrames(bool flushing);

    VideoEncoderSettings settings;
    QString error;
    QSize frameSize;
    OutputFormatPtr format;
    CodecContextPtr video;
    CodecContextPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    FramePtr videoFrame;
    FramePtr audioFrame;
    PacketPtr packet;
    ScalePtr scale;
    ResamplePtr resample;
    AudioFifoPtr fifo;
    // videoPts counts frames in a 1/fps time base; audioPts counts samples in a 1/48000 time base.
    std::int64_t videoPts = 0;
    std::int64_t audioPts = 0;
    // True once videoFrame holds a converted picture, so a null picture can resend the previous
    // one.
    bool haveFrame = false;
    bool headerWritten = false;
    bool finished = false;
};

FfmpegVideoEncoder::FfmpegVideoEncoder() : impl_(std::make_unique<Impl>()) {}
FfmpegVideoEncoder::~FfmpegVideoEncoder() = default;

const QString& FfmpegVideoEncoder::error() const {
    return impl_->error;
}
QSize FfmpegVideoEncoder::frameSize() const {
    return impl_->frameSize;
}

bool FfmpegVideoEncoder::Impl::openVideo() {
    const bool mp4 = settings.container == VideoContainer::Mp4;
    // A named library encoder is tried first; if it is not there, any encoder for the codec is
    // accepted.
    const AVCodec* codec = avcodec_find_encoder_by_name(mp4 ? "libx264" : "libvpx-vp9");
    if (!codec)
        codec = avcodec_find_encoder(mp4 ? AV_CODEC_ID_H264 : AV_CODEC_ID_VP9);
    if (!codec)
        return fail(mp4 ? QStringLiteral("no H.264 encoder is available")
                        : QStringLiteral("no VP9 encoder is available"));
    video.reset(avcodec_alloc_context3(codec));
    videoStream = avformat_new_stream(format.get(), nullptr);
    if (!video || !videoStream)
        return fail(QStringLiteral("out of memory"));
    video->width = frameSize.width();
    video->height = frameSize.height();
    video->time_base = AVRational{1, settings.framesPerSecond};
    video->framerate = AVRational{settings.framesPerSecond, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // A keyframe every two seconds: at 25 fps, gop_size is 50.
    video->gop_size = settings.framesPerSecond * 2;
    // MP4 and WebM muxers ask for the codec's setup data in the file header instead of inside the
    // stream.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (mp4) {
        av_opt_set(video->priv_data, "preset", H264Preset, 0);
        av_opt_set(video->priv_data, "crf", H264Crf, 0);
    } else {
        // Real-time settings: the default "good" deadline is some twenty times slower on this kind of
        // machine.
        av_opt_set(video->priv_data, "deadline", "realtime", 0);
        // These are libvpx-vp9 options: cpu-used trades quality for speed, and row-mt encodes rows
        // on several threads.
        av_opt_set_int(video->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(video->priv_data, "row-mt", 1, 0);
        av_opt_set_int(video->priv_data, "crf", 32, 0);
        // A bit rate of zero together with crf makes libvpx encode at constant quality rather than
        // toward a target rate.
        video->bit_rate = 0;
    }
    if (const int code = avcodec_open2(video.get(), codec, nullptr); code < 0)
        return fail(QStringLiteral("cannot open the video encoder"), code);
    if (const int code = avcodec_parameters_from_context(videoStream->codecpar, video.get()); code < 0)
        return fail(QStringLiteral("cannot describe the video stream"), code);
    // The stream's time base is only a request here; avformat_write_header may replace it, which
    // is why writePackets rescales.
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoFrame.reset(av_frame_alloc());
    if (!videoFrame)
        return fail(QStringLiteral("out of memory"));
    videoFrame->format = video->pix_fmt;
    videoFrame->width = video->width;
    videoFrame->height = video->height;
    // Alignment 0 lets FFmpeg choose the buffer alignment for the planes it allocates.
    if (const int code = av_frame_get_buffer(videoFrame.get(), 0); code < 0)
        return fail(QStringLiteral("cannot allocate a video frame"), code);
    return true;
}

bool FfmpegVideoEncoder::Impl::openAudio() {
    const bool mp4 = settings.container == VideoContainer::Mp4;
    const AVCodec* codec =
        mp4 ? avcodec_find_encoder(AV_CODEC_ID_AAC) : avcodec_find_encoder_by_name("libopus");
    if (!codec)
        return fail(mp4 ? QStringLiteral("no AAC encoder is available")
                        : QStringLiteral("no Opus encoder is available"));
    audio.reset(avcodec_alloc_context3(codec));
    audioStream = avformat_new_stream(format.get(), nullptr);
    if (!audio || !audioStream)
        return fail(QStringLiteral("out of memory"));
    // The encoder's first sample format is its preferred one (planar float for AAC, 16-bit for Opus).
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = EncodedSampleRate;
    // One channel: the input sound is mono, and so is the encoded track.
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->bit_rate = 96000;
    audio->time_base = AVRational{1, EncodedSampleRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(audio.get(), codec, nullptr); code < 0)
        return fail(QStringLiteral("cannot open the audio encoder"), code);
    if (const int code = avcodec_parameters_from_context(audioStream->codecpar, audio.get()); code < 0)
        return fail(QStringLiteral("cannot describe the audio stream"), code);
    audioStream->time_base = audio->time_base;

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* converter = nullptr;
    // Converts mono S16 at the input rate to the encoder's format at 48000 Hz; 44100 Hz input is
    // resampled up to 48000.
    if (swr_alloc_set_opts2(&converter, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &mono,
                            AV_SAMPLE_FMT_S16, settings.inputSampleRate, 0, nullptr) < 0 ||
        !converter)
        return fail(QStringLiteral("cannot set up the sound conversion"));
    resample.reset(converter);
    if (const int code = swr_init(resample.get()); code < 0)
        return fail(QStringLiteral("cannot set up the sound conversion"), code);
    // The fifo holds one channel of encoder-format samples and starts with room for 4096.
    fifo.reset(av_audio_fifo_alloc(audio->sample_fmt, 1, 4096));
    audioFrame.reset(av_frame_alloc());
    if (!fifo || !audioFrame)
        return fail(QStringLiteral("out of memory"));
    return true;
}

bool FfmpegVideoEncoder::Open(const VideoEncoderSettings& settings) {
    Impl& d = *impl_;
    // The libraries' reports of their settings and statistics are noise to the user; errors come back as
    // codes.
    av_log_set_level(AV_LOG_ERROR);
    d.settings = settings;
    // YUV 4:2:0 needs even sizes, so the lowest bit is cleared: 1281×721 becomes 1280×720.
    d.frameSize = QSize(settings.size.width() & ~1, settings.size.height() & ~1);
    if (d.frameSize.width() < 16 || d.frameSize.height() < 16 || settings.framesPerSecond < 1)
        return d.fail(QStringLiteral("the picture size or frame rate is out of range"));
    const QByteArray path = settings.path.toUtf8();
    const char* muxer = settings.container == VideoContainer::Mp4 ? "mp4" : "webm";
    AVFormatContext* context = nullptr;
    if (const int code = avformat_alloc_output_context2(&context, nullptr, muxer, path.constData()); code < 0)
        return d.fail(QStringLiteral("cannot set up the file format"), code);
    d.format.reset(context);
    d.packet.reset(av_packet_alloc());
    if (!d.packet)
        return d.fail(QStringLiteral("out of memory"));
    // Video is added first, so it gets stream index 0 and audio gets 1. Both streams must exist
    // before the header is written.
    if (!d.openVideo() || !d.openAudio())
        return false;
    // The file is opened only after both encoders open, so a codec failure leaves no file behind.
    // OutputFormatFree closes it if a later step fails.
    if (const int code = avio_open(&d.format->pb, path.constData(), AVIO_FLAG_WRITE); code < 0)
        return d.fail(QStringLiteral("cannot create the file"), code);
    AVDictionary* options = nullptr;
    if (settings.container == VideoContainer::Mp4)
        av_dict_set(&options, "movflags", "+faststart", 0); // web players start before the whole file is in
    const int code = avformat_write_header(d.format.get(), &options);
    av_dict_free(&options);
    if (code < 0)
        return d.fail(QStringLiteral("cannot write the file's header"), code);
    d.headerWritten = true;
    return true;
}

bool FfmpegVideoEncoder::Impl::writePackets(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        // EAGAIN means the encoder wants more input, and EOF follows a flush; neither is an error.
        const int code = avcodec_receive_packet(codec, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return fail(QStringLiteral("the encoder failed"), code);
        // Packet times go from the codec's time base to the stream's; for example, frame 30 at
        // 1/30 becomes 15360 in a 1/15360 time base.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (const int written = av_interleaved_write_frame(format.get(), packet.get()); written < 0)
            return fail(QStringLiteral("cannot write to the file (is the disk full?)"), written);
    }
}

bool FfmpegVideoEncoder::AddFrame(const QImage& picture) {
    Impl& d = *impl_;
    if (!d.headerWritten || d.finished || !d.error.isEmpty())
        return false;
    if (!picture.isNull()) {
        // The device reads back RGBA bytes; Qt's 32-bit formats are BGRA in memory. Others are converted.
        const QImage::Format given = picture.format();
        const bool bytesRgba = given == QImage::Format_RGBA8888 || given == QImage::Format_RGBX8888;
        const bool bytesBgra = given == QImage::Format_RGB32 || given == QImage::Format_ARGB32;
        const QImage rgb = bytesRgba || bytesBgra ? picture : picture.convertToFormat(QImage::Format_RGB32);
        const AVPixelFormat source = bytesRgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
        // release hands the old context to sws_getCachedContext, which reuses it when the sizes
        // and formats match and otherwise frees it. The scaler also resizes the picture to
        // frameSize.
        d.scale.reset(sws_getCachedContext(d.scale.release(), rgb.width(), rgb.height(), source,
                                           d.frameSize.width(), d.frameSize.height(), AV_PIX_FMT_YUV420P,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!d.scale)
            return d.fail(QStringLiteral("cannot convert the picture"));
        // The encoder may still hold a reference to the frame's buffer; this gives the frame a
        // private copy before it is overwritten.
        if (const int code = av_frame_make_writable(d.videoFrame.get()); code < 0)
            return d.fail(QStringLiteral("cannot convert the picture"), code);
        const std::uint8_t* planes[] = {rgb.constBits()};
        const int stride[] = {static_cast<int>(rgb.bytesPerLine())};
        sws_scale(d.scale.get(), planes, stride, 0, rgb.height(), d.videoFrame->data, d.videoFrame->linesize);
        d.haveFrame = true;
    }
    if (!d.haveFrame)
        return d.fail(QStringLiteral("the first frame has no picture"));
    // A null picture still advances the time by one frame, repeating the last picture.
    d.videoFrame->pts = d.videoPts++;
    if (const int code = avcodec_send_frame(d.video.get(), d.videoFrame.get()); code < 0)
        return d.fail(QStringLiteral("the video encoder refused a frame"), code);
    return d.writePackets(d.video.get(), d.videoStream);
}

bool FfmpegVideoEncoder::Impl::encodeAudioFrames(bool flushing) {
    // A frame_size of 0 means the encoder takes any length, so 1024 is used.
    const int frameLength = audio->frame_size > 0 ? audio->frame_size : 1024;
    // With 2500 samples queued and a length of 1024, two frames go out and 452 wait for the next
    // call. When flushing, a third frame of 452 follows.
    while (av_audio_fifo_size(fifo.get()) >= frameLength ||
           (flushing && av_audio_fifo_size(fifo.get()) > 0)) {
        const int length = std::min(frameLength, av_audio_fifo_size(fifo.get()));
        // The encoder may keep the previous buffer, so each frame is cleared and gets a fresh
        // buffer.
        av_frame_unref(audioFrame.get());
        audioFrame->nb_samples = length;
        audioFrame->format = audio->sample_fmt;
        audioFrame->sample_rate = audio->sample_rate;
        if (av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout) < 0 ||
            av_frame_get_buffer(audioFrame.get(), 0) < 0)
            return fail(QStringLiteral("out of memory"));
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(audioFrame->data), length);
        audioFrame->pts = audioPts;
        // The audio timestamp counts samples, so after three 1024-sample frames audioPts is 3072.
        audioPts += length;
        if (const int code = avcodec_send_frame(audio.get(), audioFrame.get()); code < 0)
            return fail(QStringLiteral("the audio encoder refused the sound"), code);
        if (!writePackets(audio.get(), audioStream))
            return false;
    }
    return true;
}

bool FfmpegVideoEncoder::AddSound(const std::int16_t* samples, std::int64_t count) {
    Impl& d = *impl_;
    if (!d.headerWritten || d.finished || !d.error.isEmpty())
        return false;
    // Sound is converted in pieces of 8192 samples: 20000 samples go as 8192, 8192 and 3616.
    constexpr std::int64_t Piece = 8192;
    for (std::int64_t done = 0; done < count; done += Piece) {
        const int length = static_cast<int>(std::min(Piece, count - done));
        // An upper bound on output that includes what the resampler still holds from earlier
        // calls.
        const int room = swr_get_out_samples(d.resample.get(), length);
        // One plane is enough because the track is mono; with 4-byte planar float, room 1000 needs
        // 4000 bytes.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room) *
                                         av_get_bytes_per_sample(d.audio->sample_fmt));
        std::uint8_t* out[] = {buffer.data()};
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples + done);
        const int converted = swr_convert(d.resample.get(), out, room, &in, length);
        if (converted < 0)
            return d.fail(QStringLiteral("cannot convert the sound"), converted);
        if (av_audio_fifo_write(d.fifo.get(), reinterpret_cast<void**>(out), converted) < converted)
            return d.fail(QStringLiteral("out of memory"));
    }
    return d.encodeAudioFrames(false);
}

bool FfmpegVideoEncoder::Finish() {
    Impl& d = *impl_;
    if (!d.headerWritten || d.finished || !d.error.isEmpty())
        return false;
    // Set first, so even a failed finish blocks any later call.
    d.finished = true;
    // What the converter still holds, then the last short frame, then each encoder's delayed packets.
    const int room = swr_get_out_samples(d.resample.get(), 0);
    if (room > 0) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room) *
                                         av_get_bytes_per_sample(d.audio->sample_fmt));
        std::uint8_t* out[] = {buffer.data()};
        const int converted = swr_convert(d.resample.get(), out, room, nullptr, 0);
        if (converted > 0)
            av_audio_fifo_write(d.fifo.get(), reinterpret_cast<void**>(out), converted);
    }
    if (!d.encodeAudioFrames(true))
        return false;
    // A null frame puts the encoder into draining, so writePackets collects its delayed packets
    // until EOF.
    avcodec_send_frame(d.audio.get(), nullptr);
    if (!d.writePackets(d.audio.get(), d.audioStream))
        return false;
    avcodec_send_frame(d.video.get(), nullptr);
    if (!d.writePackets(d.video.get(), d.videoStream))
        return false;
    if (const int code = av_write_trailer(d.format.get()); code < 0)
        return d.fail(QStringLiteral("cannot complete the file (is the disk full?)"), code);
    // Buffered write errors can show up only here, after the trailer has been written.
    if (d.format->pb && d.format->pb->error < 0)
        return d.fail(QStringLiteral("cannot write to the file (is the disk full?)"), d.format->pb->error);
    // avio_closep clears pb, so OutputFormatFree does not close the file a second time.
    if (const int code = avio_closep(&d.format->pb); code < 0)
        return d.fail(QStringLiteral("cannot close the file (is the disk full?)"), code);
    return true;
}

} // namespace morvane

// An unmangled, exported function, so the program can find it in the module by the name
// EncoderEntryPoint. It fills made with a new encoder that is not yet open.
extern "C" Q_DECL_EXPORT void
morvane_make_video_encoder(std::unique_ptr<morvane::detail::EncoderBackend>* made) {
    *made = std::make_unique<morvane::FfmpegVideoEncoder>();
}
