#pragma once
// The 36 PCM output formats and the conversion of the engine's 22 050 Hz 16-bit mono sound into any of them.
//
// Behaviour: 8-bit samples are unsigned (silence is 128), 16-bit samples signed little-endian; a mono source
// is copied to both channels of a stereo target, a stereo source averaged into a mono target; the rate is
// changed by band-limited resampling (libsamplerate), which keeps time: an instant at t seconds in the input
// lies at t seconds in the output. Other sample formats are refused.

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace morvane {

struct PcmFormat {
    int sampleRate = 22050;
    int channels = 1;
    int bitsPerSample = 16; // 8 or 16

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

inline constexpr int FirstPcmFormatType = 4;
inline constexpr int LastPcmFormatType = 39;

// The format of a type number 4 to 39; none for any other number.
std::optional<PcmFormat> PcmFormatForType(int type);
// The type number of a format, or 0 when it is none of the 36.
int FormatTypeForPcm(const PcmFormat& format);
// "SAFT8kHz8BitMono" .. "SAFT48kHz16BitStereo"; empty for other numbers.
QString AudioFormatTypeName(int type);

// What the engine produces.
PcmFormat EnginePcmFormat();

QAudioFormat ToQAudioFormat(const PcmFormat& format);
// The nearest format of the 8- and 16-bit kinds to a device's format (a float or 32-bit device format
// becomes 16-bit at the same rate and channel count).
PcmFormat FromQAudioFormat(const QAudioFormat& format);

// Converts a stream of PCM in one format into another, chunk by chunk. Resampling keeps a little history
// between chunks, so the chunks of one stream go through one converter, and the last call says so.
class PcmConverter {
public:
    PcmConverter(const PcmFormat& from, const PcmFormat& to);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Bytes of whole input frames; a trailing partial frame is ignored. With endOfInput the converter
    // flushes what it holds back and must not be fed again.
    QByteArray convert(const char* data, std::int64_t bytes, bool endOfInput);

    const PcmFormat& from() const { return from_; }
    const PcmFormat& to() const { return to_; }

private:
    struct Resampler;
    PcmFormat from_;
    PcmFormat to_;
    std::unique_ptr<Resampler> resampler_;
};

} // namespace morvane
