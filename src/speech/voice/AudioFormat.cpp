/*
 * Describes and converts the PCM audio formats the speech code offers. Each format type maps to a
 * sample rate, a channel count and 8- or 16-bit samples, and a display name is built from those
 * parts. Conversions to and from QAudioFormat are provided as well. PcmConverter turns raw PCM
 * from one format into another in three steps: it decodes samples to floats, maps them onto the
 * target channels, and resamples with libsamplerate when the rates differ. Because the resampler
 * keeps its state between calls, convert must receive one stream's blocks in order, with
 * endOfInput on the last block.
 */
#include "speech/voice/AudioFormat.h"

#include <samplerate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace morvane {
namespace {

struct RateName {
    int rate;
    const char* name;
};
// Nine rates, each shared by four consecutive format types.
constexpr std::array<RateName, 9> FormatRates = {{{8000, "8kHz"},
                                                  {11025, "11kHz"},
                                                  {12000, "12kHz"},
                                                  {16000, "16kHz"},
                                                  {22050, "22kHz"},
                                                  {24000, "24kHz"},
                                                  {32000, "32kHz"},
                                                  {44100, "44kHz"},
                                                  {48000, "48kHz"}}};

float DecodeSample(const unsigned char* p, int bits) {
    if (bits == 8)
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    // 16-bit samples are signed little-endian: the bytes 0x00, 0x80 give -32768, which is -1.0.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    return value / 32768.0f;
}

void EncodeSample(float x, unsigned char* p, int bits) {
    if (bits == 8) {
        // Example: 1.0 gives 255 and -1.0 gives 1. Values beyond the range are clamped, not
        // wrapped.
        const long v = std::lrintf(x * 127.0f) + 128;
        p[0] = static_cast<unsigned char>(std::clamp(v, 0L, 255L));
        return;
    }
    const long v = std::clamp(std::lrintf(x * 32767.0f), -32768L, 32767L);
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    p[0] = static_cast<unsigned char>(u & 0xff);
    p[1] = static_cast<unsigned char>(u >> 8);
}

} // namespace

std::optional<PcmFormat> PcmFormatForType(int type) {
    if (type < FirstPcmFormatType || type > LastPcmFormatType)
        return std::nullopt;
    const int index = type - FirstPcmFormatType;
    const int kind = index % 4;
    // Within a group of four types, kind 0 is 8-bit mono, 1 is 8-bit stereo, 2 is 16-bit mono and
    // 3 is 16-bit stereo. Example: index 10 is rate entry 2 (12000) with kind 2, so 12 kHz 16-bit
    // mono.
    return PcmFormat{FormatRates[index / 4].rate, kind % 2 == 0 ? 1 : 2, kind < 2 ? 8 : 16};
}

int FormatTypeForPcm(const PcmFormat& format) {
    for (int type = FirstPcmFormatType; type <= LastPcmFormatType; ++type)
        if (PcmFormatForType(type) == format)
            return type;
    // Returns 0 when no type matches the format, for instance an unlisted rate.
    return 0;
}

QString AudioFormatTypeName(int type) {
    const std::optional<PcmFormat> format = PcmFormatForType(type);
    if (!format)
        return {};
    const int index = type - FirstPcmFormatType;
    return QStringLiteral("SAFT%1%2Bit%3")
        .arg(QLatin1String(FormatRates[index / 4].name))
        .arg(format->bitsPerSample)
        .arg(format->channels == 1 ? QLatin1String("Mono") : QLatin1String("Stereo"));
}

PcmFormat EnginePcmFormat() {
    return PcmFormat{22050, 1, 16};
}

QAudioFormat ToQAudioFormat(const PcmFormat& format) {
    QAudioFormat result;
    result.setSampleRate(format.sampleRate);
    result.setChannelCount(format.channels);
    result.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return result;
}

PcmFormat FromQAudioFormat(const QAudioFormat& format) {
    PcmFormat result;
    // A missing rate becomes 48000. Any count of two or more channels is treated as stereo, and
    // every sample format other than UInt8 as 16-bit.
    result.sampleRate = format.sampleRate() > 0 ? format.sampleRate() : 48000;
    result.channels = format.channelCount() >= 2 ? 2 : 1;
    result.bitsPerSample = format.sampleFormat() == QAudioFormat::UInt8 ? 8 : 16;
    return result;
}

struct PcmConverter::Resampler {
    SRC_STATE* state = nullptr;
    ~Resampler() {
        if (state)
            src_delete(state);
    }
};

PcmConverter::PcmConverter(const PcmFormat& from, const PcmFormat& to) : from_(from), to_(to) {
    // A resampler exists only when the rates differ. It works on the target's channel count,
    // because channels are mapped before resampling.
    if (from_.sampleRate != to_.sampleRate) {
        resampler_ = std::make_unique<Resampler>();
        int error = 0;
        // The fastest of the band-limited converters: well above what speech needs, and cheap at 48 kHz.
        resampler_->state = src_new(SRC_SINC_FASTEST, to_.channels, &error);
    }
}

PcmConverter::~PcmConverter() = default;

QByteArray PcmConverter::convert(const char* data, std::int64_t bytes, bool endOfInput) {
    const int inFrameBytes = from_.bytesPerFrame();
    // A trailing partial frame is dropped, and negative byte counts count as zero.
    const std::int64_t frames = std::max<std::int64_t>(bytes, 0) / inFrameBytes;
    const int outChannels = to_.channels;

    // Decoded and mapped onto the target's channels, interleaved.
    std::vector<float> mapped(static_cast<std::size_t>(frames * outChannels));
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const int bytesPerSample = from_.bitsPerSample / 8;
    for (std::int64_t f = 0; f < frames; ++f) {
        const unsigned char* frame = in + f * inFrameBytes;
        float left = DecodeSample(frame, from_.bitsPerSample);
        float right = from_.channels == 2 ? DecodeSample(frame + bytesPerSample, from_.bitsPerSample) : left;
        if (outChannels == 1) {
            // Stereo into mono averages the two sides. Mono into stereo copies the one sample to
            // both sides.
            mapped[f] = 0.5f * (left + right);
        } else {
            mapped[2 * f] = left;
            mapped[2 * f + 1] = right;
        }
    }

    std::vector<float> resampled;
    const std::vector<float>* samples = &mapped;
    if (resampler_) {
        // If the resampler could not be created, the result is empty.
        if (!resampler_->state)
            return {};
        const double ratio = static_cast<double>(to_.sampleRate) / from_.sampleRate;
        // Example: 22050 to 48000 gives a ratio of about 2.177, so 1000 input frames need about
        // 2177 output frames. Room is made for 2433, allowing for the resampler's slack.
        resampled.resize(static_cast<std::size_t>((frames * ratio + 256) * outChannels));
        SRC_DATA step{};
        step.data_in = mapped.data();
        step.input_frames = static_cast<long>(frames);
        step.src_ratio = ratio;
        step.end_of_input = endOfInput ? 1 : 0;
        long produced = 0;
        for (;;) {
            const long capacity = static_cast<long>(resampled.size() / outChannels) - produced;
            // When fewer than 64 frames of room are left, the buffer is doubled plus 256 frames
            // before processing goes on.
            if (capacity < 64) {
                resampled.resize(resampled.size() * 2 + 256 * outChannels);
                continue;
            }
            step.data_out = resampled.data() + produced * outChannels;
            step.output_frames = capacity;
            // An error ends the loop, keeping whatever was produced before it.
            if (src_process(resampler_->state, &step) != 0)
                break;
            produced += step.output_frames_gen;
            step.data_in += step.input_frames_used * outChannels;
            step.input_frames -= step.input_frames_used;
            // Stops once all input is used. At end of input it goes on until a pass produces
            // nothing, which drains the resampler's held-back frames.
            if (step.input_frames == 0 && (!endOfInput || step.output_frames_gen == 0))
                break;
        }
        resampled.resize(static_cast<std::size_t>(produced * outChannels));
        samples = &resampled;
    }

    const int outBytesPerSample = to_.bitsPerSample / 8;
    QByteArray out(static_cast<qsizetype>(samples->size() * outBytesPerSample), Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (float x : *samples) {
        EncodeSample(x, p, to_.bitsPerSample);
        p += outBytesPerSample;
    }
    return out;
}

} // namespace morvane
