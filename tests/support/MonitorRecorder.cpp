/*
 * Records what a private PulseAudio null sink plays and measures it, so voice tests can check real
 * audio output. PrivateSink loads the sink with pactl and waits until Qt lists it as an output;
 * MonitorRecorder runs parec on that sink's monitor. Samples arrive as mono 16-bit data whenever
 * Qt events are processed, and each arrival is timestamped so a sample index can be turned back
 * into a wall-clock time. SoundMeasure splits samples into 10 ms windows marked active or quiet,
 * and EnergyAbove gives the share of spectral power above a frequency.
 */
#include "support/MonitorRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <complex>
#include <utility>

namespace morvane::test {
namespace {

// One window per 10 ms, which is why window counts are divided by 100 to give seconds; with a rate
// of 16000 a window is 160 samples.
constexpr int WindowSamples = RecordingRate / 100;
// Silence on a null sink is exact zeros; speech is thousands. Dither-free, so a low floor is safe.
constexpr double ActiveRms = 60.0;

bool RunPactl(const QStringList& arguments, QString* output) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    // Fails on a timeout after 5 s, a crash or a nonzero exit code.
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    return true;
}

} // namespace

std::optional<PrivateSink> PrivateSink::Create(QString* whyNot) {
    // whyNot must point to a string; it is written whenever no sink is returned.
    if (qEnvironmentVariableIsEmpty("MORVANE_TEST_SINK")) {
        *whyNot = QStringLiteral("no test audio server: run through scripts/test-services.sh");
        return std::nullopt;
    }
    PrivateSink sink;
    // The process id keeps the sink names of test programs running at the same time apart.
    sink.name_ = QStringLiteral("morvane_voice_test_%1").arg(QCoreApplication::applicationPid());
    // pactl prints the index of the new module, which goes into module_ so that the destructor can
    // unload it.
    if (!RunPactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                   QStringLiteral("sink_name=") + sink.name_, QStringLiteral("rate=48000"),
                   QStringLiteral("channels=2")},
                  &sink.module_)) {
        *whyNot = QStringLiteral("pactl could not load a null sink");
        return std::nullopt;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 10 s, processing events so that Qt's device list can update.
    while (waited.elapsed() < 10000) {
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            if (device.id() == sink.name_.toUtf8())
                sink.device_ = device;
        if (!sink.device_.isNull())
            return sink;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    *whyNot = QStringLiteral("the null sink did not appear among Qt's audio outputs");
    return std::nullopt;
}

PrivateSink::PrivateSink(PrivateSink&& other) noexcept
    : name_(std::move(other.name_)), module_(std::exchange(other.module_, QString())),
      device_(std::move(other.device_)) {}

PrivateSink::~PrivateSink() {
    if (!module_.isEmpty())
        RunPactl({QStringLiteral("unload-module"), module_}, nullptr);
}

MonitorRecorder::MonitorRecorder(const QString& sinkName) : sinkName_(sinkName) {
    // Samples are appended only while events are processed, whether by record, start or another
    // event loop.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readAvailable(); });
}

MonitorRecorder::~MonitorRecorder() {
    process_.kill();
    process_.waitForFinished(2000);
}

bool MonitorRecorder::start(QString* whyNot) {
    process_.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), sinkName_ + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(RecordingRate),
                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    if (!process_.waitForStarted(5000)) {
        *whyNot = QStringLiteral("parec did not start");
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    std::int64_t windowStart = position();
    QElapsedTimer window;
    window.start();
    // Accepts once a 300 ms window delivered between 80% and 120% of real time; with a rate of
    // 16000 that is 3840 to 5760 samples out of 4800. Each failed window starts a new count.
    while (waited.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window.elapsed() >= 300) {
            const std::int64_t got = position() - windowStart;
            if (got >= RecordingRate * 3 / 10 * 8 / 10 && got <= RecordingRate * 3 / 10 * 12 / 10)
                return true;
            windowStart = position();
            window.restart();
        }
    }
    *whyNot = QStringLiteral("the monitor recording never ran in real time");
    return false;
}

void MonitorRecorder::clear() {
    // Reads what has already arrived first, so sound from before clear cannot turn up afterwards.
    readAvailable();
    samples_.clear();
    arrivals_.clear();
}

void MonitorRecorder::record(int milliseconds) {
    // Sleeps between events: a loop of processEvents calls would spin a whole core, and the CPU time the
    // program under test takes is one of the figures measured while recording.
    QEventLoop loop;
    // The timer sleeps in the event loop, and the loop object is its context, so the quit cannot
    // outlive the loop.
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    readAvailable();
}

std::chrono::steady_clock::time_point MonitorRecorder::playedAt(std::int64_t index) const {
    for (const Arrival& arrival : arrivals_) {
        // The first arrival whose data reaches past index holds that sample; the time is moved
        // back by the samples after it. An index that has not arrived yet gives the zero time
        // point.
        if (arrival.endIndex > index) {
            const auto before =
                std::chrono::microseconds((arrival.endIndex - index) * 1'000'000 / RecordingRate);
            return arrival.time - before - std::chrono::milliseconds(10); // the recording's own latency
        }
    }
    return std::chrono::steady_clock::time_point{};
}

void MonitorRecorder::readAvailable() {
    pending_ += process_.readAllStandardOutput();
    // An odd trailing byte stays in pending_ until its partner arrives, so a sample is never
    // split.
    const qsizetype whole = pending_.size() / 2 * 2;
    if (whole == 0)
        return;
    const auto* data = reinterpret_cast<const std::int16_t*>(pending_.constData());
    samples_.insert(samples_.end(), data, data + whole / 2);
    pending_.remove(0, whole);
    // The arrival is stamped with the position after these samples, which playedAt counts back
    // from.
    arrivals_.push_back({std::chrono::steady_clock::now(), position()});
}

SoundMeasure SoundMeasure::Of(const std::vector<std::int16_t>& samples, std::int64_t from, std::int64_t to) {
    SoundMeasure measure;
    // A negative to means the end of the recording; a partial window at the end is left out.
    const auto end = to < 0 ? static_cast<std::int64_t>(samples.size())
                            : std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size()));
    for (std::int64_t start = std::max<std::int64_t>(from, 0); start + WindowSamples <= end;
         start += WindowSamples) {
        double sum = 0;
        for (int i = 0; i < WindowSamples; ++i)
            sum += static_cast<double>(samples[start + i]) * samples[start + i];
        // A window is active when its RMS is above the floor; a steady amplitude of 100 gives an
        // RMS of 100 and counts.
        measure.active.push_back(std::sqrt(sum / WindowSamples) > ActiveRms);
    }
    return measure;
}

bool SoundMeasure::silent() const {
    return first() < 0;
}

int SoundMeasure::first() const {
    for (std::size_t i = 0; i < active.size(); ++i)
        if (active[i])
            return static_cast<int>(i);
    return -1;
}

int SoundMeasure::last() const {
    for (std::size_t i = active.size(); i > 0; --i)
        if (active[i - 1])
            return static_cast<int>(i - 1);
    return -1;
}

double SoundMeasure::spanSeconds() const {
    // For example, active windows from 3 to 12 span 10 windows, which is 0.10 s.
    return silent() ? 0.0 : (last() - first() + 1) / 100.0;
}

double SoundMeasure::soundSeconds() const {
    int count = 0;
    for (bool a : active)
        count += a ? 1 : 0;
    return count / 100.0;
}

double SoundMeasure::longestGapSeconds() const {
    int longest = 0;
    int run = 0;
    // Counts only quiet runs between the first and last active windows. When everything is quiet,
    // last is -1 and the loop does not run, so the result is 0.
    for (int i = std::max(first(), 0); i <= last(); ++i) {
        run = active[i] ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest / 100.0;
}

double EnergyAbove(const std::vector<std::int16_t>& samples, double hertz) {
    constexpr std::size_t Size = 4096;
    double above = 0;
    double total = 0;
    std::vector<std::complex<double>> frame(Size);
    // Works on whole frames of 4096 samples; fewer samples give 0, and a partial last frame is
    // ignored.
    for (std::size_t start = 0; start + Size <= samples.size(); start += Size) {
        for (std::size_t i = 0; i < Size; ++i) {
            // A Hann window tapers the frame edges so that energy does not leak between bins.
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (Size - 1));
            frame[i] = samples[start + i] * hann;
        }
        // Iterative radix-2 transform.
        for (std::size_t i = 1, j = 0; i < Size; ++i) {
            std::size_t bit = Size >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(frame[i], frame[j]);
        }
        for (std::size_t length = 2; length <= Size; length <<= 1) {
            const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
            for (std::size_t i = 0; i < Size; i += length) {
                std::complex<double> w(1);
                for (std::size_t k = 0; k < length / 2; ++k) {
                    const std::complex<double> u = frame[i + k];
                    const std::complex<double> v = frame[i + k + length / 2] * w;
                    frame[i + k] = u + v;
                    frame[i + k + length / 2] = u - v;
                    w *= step;
                }
            }
        }
        // Bins 1 to Size/2 - 1 skip the DC term and the mirrored half; bin k lies at k × rate /
        // 4096 Hz.
        for (std::size_t k = 1; k < Size / 2; ++k) {
            const double power = std::norm(frame[k]);
            total += power;
            if (k * static_cast<double>(RecordingRate) / Size > hertz)
                above += power;
        }
    }
    return total > 0 ? above / total : 0.0;
}

} // namespace morvane::test
