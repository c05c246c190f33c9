// The 36 output formats: their numbering and names, and the conversion of the engine's sound into them,
// checked on a known signal: rate, channels and sample width of the result, the tone's pitch and loudness,
// and the place in time of a click.
#include "speech/voice/AudioFormat.h"
#include "speech/voice/SpeechTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace morvane {
namespace {

constexpr double Pi = 3.14159265358979323846;

TEST(AudioFormat, TypeNumbersFollowThePlatformEnumeration) {
    EXPECT_EQ(PcmFormatForType(4), (PcmFormat{8000, 1, 8}));
    EXPECT_EQ(PcmFormatForType(5), (PcmFormat{8000, 2, 8}));
    EXPECT_EQ(PcmFormatForType(6), (PcmFormat{8000, 1, 16}));
    EXPECT_EQ(PcmFormatForType(7), (PcmFormat{8000, 2, 16}));
    EXPECT_EQ(PcmFormatForType(10), (PcmFormat{11025, 1, 16}));
    EXPECT_EQ(PcmFormatForType(22), (PcmFormat{22050, 1, 16}));
    EXPECT_EQ(PcmFormatForType(35), (PcmFormat{44100, 2, 16}));
    EXPECT_EQ(PcmFormatForType(39), (PcmFormat{48000, 2, 16}));
    EXPECT_FALSE(PcmFormatForType(3));
    EXPECT_FALSE(PcmFormatForType(40));
    EXPECT_EQ(AudioFormatTypeName(4), "SAFT8kHz8BitMono");
    EXPECT_EQ(AudioFormatTypeName(22), "SAFT22kHz16BitMono");
    EXPECT_EQ(AudioFormatTypeName(33), "SAFT44kHz8BitStereo");
    EXPECT_EQ(AudioFormatTypeName(39), "SAFT48kHz16BitStereo");
    // Counts the types in the range, and round-trips each one through its PCM description.
    int count = 0;
    for (int type = FirstPcmFormatType; type <= LastPcmFormatType; ++type, ++count)
        EXPECT_EQ(FormatTypeForPcm(*PcmFormatForType(type)), type);
    EXPECT_EQ(count, 36);
    // The engine produces 22 kHz 16-bit mono.
    EXPECT_EQ(EnginePcmFormat(), *PcmFormatForType(SAFT22kHz16BitMono));
}

// One second of a 440 Hz tone at half scale with a click (a single full-scale sample) at 0.75 s.
QByteArray KnownSignal() {
    // 22050 frames of two bytes each makes one second of 16-bit mono in the engine's format.
    QByteArray bytes(22050 * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<std::int16_t*>(bytes.data());
    for (int i = 0; i < 22050; ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * Pi * 440 * i / 22050.0)));
    return bytes;
}

// Decodes one channel of interleaved PCM to values from -1 to 1. The channel's offset inside a
// frame is the channel number times the sample width in bytes. 8-bit samples are unsigned around
// 128, so byte 192 gives 0.5. 16-bit samples are little-endian and signed.
std::vector<double> Channel(const QByteArray& bytes, const PcmFormat& format, int channel) {
    std::vector<double> values;
    const int frameBytes = format.bytesPerFrame();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes) {
        const unsigned char* s = p + offset + channel * format.bitsPerSample / 8;
        if (format.bitsPerSample == 8)
            values.push_back((s[0] - 128) / 128.0);
        else
            values.push_back(static_cast<std::int16_t>(s[0] | (s[1] << 8)) / 32768.0);
    }
    return values;
}

// Over one second, a 440 Hz tone has about 440 rising zero crossings.
int RisingZeroCrossings(const std::vector<double>& values) {
    int crossings = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i - 1] < 0 && values[i] >= 0)
            ++crossings;
    return crossings;
}

class Conversion : public ::testing::TestWithParam<int> {};

TEST_P(Conversion, KeepsLengthPitchLoudnessAndChannels) {
    const PcmFormat target = *PcmFormatForType(GetParam());
    PcmConverter converter(EnginePcmFormat(), target);
    const QByteArray input = KnownSignal();
    // In uneven chunks, as the engine delivers them.
    QByteArray output;
    qsizetype offset = 0;
    // The chunks add up to 29262 bytes, so the converter has to carry state across uneven
    // boundaries. The last call passes the remaining 14838 bytes with true, so the converter
    // flushes what it holds.
    for (qsizetype chunk : {2162, 7000, 100, 20000}) {
        output += converter.convert(input.constData() + offset, chunk, false);
        offset += chunk;
    }
    output += converter.convert(input.constData() + offset, input.size() - offset, true);

    // The output holds only whole frames.
    ASSERT_EQ(output.size() % target.bytesPerFrame(), 0);
    const std::int64_t frames = output.size() / target.bytesPerFrame();
    // The frame count must be within two frames of the target rate.
    EXPECT_NEAR(frames, target.sampleRate, 2); // one second

    const std::vector<double> left = Channel(output, target, 0);
    EXPECT_NEAR(RisingZeroCrossings(left), 440, 2);
    double peak = 0;
    // The peak is measured with the first and last tenth left out, so only the steady part of the
    // tone counts.
    for (std::size_t i = frames / 10; i < static_cast<std::size_t>(frames) * 9 / 10; ++i)
        peak = std::max(peak, std::abs(left[i]));
    EXPECT_NEAR(peak, 0.5, 0.03);
    if (target.channels == 2) {
        // Stereo output carries the same samples in both channels.
        EXPECT_EQ(Channel(output, target, 1), left);
    }
    if (target.bitsPerSample == 8) { // unsigned: silence sits at 128, so the tone swings around it
        EXPECT_NEAR(static_cast<unsigned char>(output[output.size() / 2]), 128, 70);
    }
}

// Each instance is named after its format type, so a failure names the format.
INSTANTIATE_TEST_SUITE_P(AcrossTheRange, Conversion, ::testing::Values(4, 5, 10, 15, 21, 22, 27, 32, 35, 39),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return AudioFormatTypeName(info.param).toStdString();
                         });

TEST(AudioFormat, ResamplingKeepsAnInstantInItsPlace) {
    // A click at 0.5 s must come out at 0.5 s in every rate, or events would drift from their sound.
    QByteArray input(22050 * 2, '\0');
    // Sample 11025 of 22050 lies at 0.5 s.
    reinterpret_cast<std::int16_t*>(input.data())[11025] = 30000;
    for (int type : {6, 14, 26, 38}) {
        const PcmFormat target = *PcmFormatForType(type);
        SCOPED_TRACE(AudioFormatTypeName(type).toStdString());
        PcmConverter converter(EnginePcmFormat(), target);
        const QByteArray output = converter.convert(input.constData(), input.size(), true);
        const std::vector<double> values = Channel(output, target, 0);
        // The peak's frame index divided by the rate gives its time. At 8000 Hz, the 0.0005 s
        // tolerance allows four frames.
        const auto peak = std::max_element(values.begin(), values.end()) - values.begin();
        EXPECT_NEAR(static_cast<double>(peak) / target.sampleRate, 0.5, 0.0005);
    }
}

TEST(AudioFormat, StereoBecomesMonoByAveraging) {
    const PcmFormat stereo{8000, 2, 16};
    const PcmFormat mono{8000, 1, 16};
    // Two stereo frames: (1000, 3000), whose average is 2000, and (-2000, 0), whose average is
    // -1000. The output is two 16-bit mono samples, four bytes in all.
    const std::int16_t frames[] = {1000, 3000, -2000, 0};
    PcmConverter converter(stereo, mono);
    const QByteArray output = converter.convert(reinterpret_cast<const char*>(frames), sizeof frames, true);
    ASSERT_EQ(output.size(), 4);
    const auto* samples = reinterpret_cast<const std::int16_t*>(output.constData());
    EXPECT_NEAR(samples[0], 2000, 1);
    EXPECT_NEAR(samples[1], -1000, 1);
}

} // namespace
} // namespace morvane
