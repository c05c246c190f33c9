// How well the mouth meets its sound: a paragraph spoken through the program's own path (the audio settings
// window's voice, its Viseme handler, the avatar view's decide_viseme drawing the rig on a real GL context)
// into a null sink whose monitor is recorded. For every viseme, the time from its sound being played to the
// presentation of the first frame showing its mouth (positive: the picture is late).
//
// Usage: bench-lipsync [--sink NAME] [--detail FILE]
//   --sink: the output to play into (its monitor is recorded); without it, a private null sink on the test
//           audio server. --detail: one line per viseme (times in ms from the Start call) for a closer look.
#include "BenchSupport.h"
#include "LipSyncAnalysis.h"
#include "support/MonitorRecorder.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DInit.h"
#include "device/Direct3D8.h"
#include "device/MediaDir.h"
#include "scene/CD3DFrame.h"
#include "speech/SpeechState.h"
#include "speech/frmsettings.h"
#include "speech/voice/AudioFormat.h"
#include "speech/voice/SpVoice.h"
#include "speech/voice/internal/EspeakEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMediaDevices>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

using namespace morvane;
using bench::SteadyClock;

namespace {

const QString Paragraph = QStringLiteral(
    "The weather turned cold last night, and by morning the river was covered with thin ice. "
    "Children gathered on the bank to throw pebbles, listening to the hollow sounds they made. "
    "Nobody wanted to go home before supper.");
constexpr int ViewWidth = 800;
constexpr int ViewHeight = 600;
// The camera the program shows the head with after start-up.
constexpr float StartCameraZ = -14;
constexpr int SettleMilliseconds = 300;
constexpr int LongestSpeechMilliseconds = 60000;
// Recorded after the end of the stream, so that its last sound is in the recording.
constexpr int TailMilliseconds = 500;
// Recorded before the Start call: the stream is looked for from there on.
constexpr int LeadInMilliseconds = 100;
// A reference sample this loud (16-bit) is the first one heard.
constexpr int AudibleAmplitude = 300;
const QString PreferredVoice = QStringLiteral("gmw/en");

// Thrown when the benchmark cannot run at all (no sink, no GL, no rig); unwinding unloads the private sink.
struct CannotRun {
    QString why;
};

void ProcessEventsFor(int milliseconds) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    while (SteadyClock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// CPU time of the whole process (every thread: synthesis, audio, drawing, and the recorder), milliseconds.
double ProcessCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double Milliseconds(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::optional<QAudioDevice> OutputNamed(const QString& name) {
    const auto end = SteadyClock::now() + std::chrono::seconds(5);
    while (SteadyClock::now() < end) {
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            if (device.id() == name.toUtf8())
                return device;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return std::nullopt;
}

// The stream's sound sample by sample: the same text, voice, rate and volume through the same engine.
class ReferenceSound : public EngineListener {
public:
    std::vector<std::int16_t> samples;
    void onStarted(const std::string&) override {}
    bool onSynthesized(const std::int16_t* block, int count, const std::vector<EngineEvent>&,
                       const std::string&) override {
        if (block)
            samples.insert(samples.end(), block, block + count);
        return true;
    }
};

std::string EnabledMouth(const frmspeech& view) {
    std::string enabled;
    for (int i = 0; i < MouthFrameCount; ++i)
        if (view.MouthFramesOf()[i] && view.MouthFramesOf()[i]->Enabled)
            enabled = std::string(MouthFrameTable[i].code);
    return enabled;
}

struct Arguments {
    QString sinkName;
    QString detailPath;
};

Arguments ReadArguments(int argc, char* argv[]) {
    Arguments arguments;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--sink")
            arguments.sinkName = QString::fromUtf8(argv[i + 1]);
        else if (std::string_view(argv[i]) == "--detail")
            arguments.detailPath = QString::fromUtf8(argv[i + 1]);
    }
    return arguments;
}

int Run(const Arguments& arguments) {
    QString sinkName = arguments.sinkName;
    const QString& detailPath = arguments.detailPath;
    std::optional<test::PrivateSink> privateSink;
    std::optional<QAudioDevice> device;
    if (sinkName.isEmpty()) {
        QString whyNot;
        std::optional<test::PrivateSink> created = test::PrivateSink::Create(&whyNot);
        if (!created)
            throw CannotRun{QStringLiteral("no sink (%1)").arg(whyNot)};
        privateSink.emplace(std::move(*created));
        sinkName = privateSink->name();
        device = privateSink->device();
    } else if (device = OutputNamed(sinkName); !device) {
        throw CannotRun{QStringLiteral("no audio output named %1").arg(sinkName)};
    }
    test::MonitorRecorder recorder(sinkName);
    if (QString whyNot; !recorder.start(&whyNot))
        throw CannotRun{whyNot};

    std::printf("renderer: %s\n", ProbeOpenGL().renderer.c_str());
    frmspeech view;
    view.resize(ViewWidth, ViewHeight);
    if (!view.CreateView())
        throw CannotRun{QStringLiteral("no 3D device")};
    if (!view.IsSceneReady() ||
        !QFileInfo::exists(QString::fromStdString(view.MediaFolderPath() + std::string(HeadFile))))
        throw CannotRun{QStringLiteral("no rig in the media folder")};
    ProcessEventsFor(SettleMilliseconds);
    CameraZ = StartCameraZ;
    view.zoom_in();
    MouthClosed = true; // silences close the mouth: every pause is a mouth change too
    ShowMovements = false;

    SpVoiceOptions options;
    options.audioOutputs = [output = *device] { return QList<QAudioDevice>{output}; };
    frmsettings settings(nullptr, options);
    if (!settings.ld_set())
        throw CannotRun{QStringLiteral("the voice did not start")};
    const QList<SpObjectToken> voices = settings.Voice()->GetVoices().items();
    for (int i = 0; i < voices.size(); ++i)
        if (voices[i].Id == PreferredVoice)
            settings.VoiceCB()->setCurrentIndex(i);
    settings.SetDrawCost([&view] { return view.MouthDrawCostMilliseconds(); });
    SpVoice* voice = settings.Voice();
    const std::optional<PcmFormat> format = PcmFormatForType(voice->AudioOutputStream().Format.Type());
    if (!format)
        throw CannotRun{QStringLiteral("the voice's format is unknown")};

    // The times the visemes are raised, taken before the window's handler runs (its yield can raise the
    // next ones inside it): the handler is connected again after this one. A viseme raised while an earlier
    // one's handler has not yet called decide_viseme takes that one's place.
    EspeakEngine& engine = EspeakEngine::Instance();
    std::vector<bench::RaisedViseme> visemes;
    std::vector<bool> supersededInYield;
    std::vector<std::size_t> awaitingDecision;
    bool ended = false;
    QObject::disconnect(voice, &SpVoice::Viseme, &settings, &frmsettings::Voice_Viseme);
    QObject::connect(voice, &SpVoice::Viseme, [&](int, qint64 position, int, int next, int, int) {
        const std::int64_t frames = position / format->bytesPerFrame();
        if (!awaitingDecision.empty())
            supersededInYield[awaitingDecision.back()] = true;
        awaitingDecision.push_back(visemes.size());
        visemes.push_back({SteadyClock::now(), frames * engine.sampleRate() / format->sampleRate, next});
        supersededInYield.push_back(false);
    });
    QObject::connect(voice, &SpVoice::Viseme, &settings, &frmsettings::Voice_Viseme);
    settings.SetDecideViseme([&] {
        if (!awaitingDecision.empty())
            awaitingDecision.pop_back();
        view.decide_viseme();
    });
    QObject::connect(voice, &SpVoice::EndStream, [&](int, qint64) { ended = true; });

    std::vector<bench::PresentedFrame> frames;
    std::string enabledForNextFrame = EnabledMouth(view);
    view.SetFrameObserver([&] {
        frames.push_back({SteadyClock::now(), enabledForNextFrame});
        enabledForNextFrame = EnabledMouth(view);
    });

    ReferenceSound reference;
    SynthesisRequest request;
    request.utf8Text = Paragraph.toUtf8();
    request.markup = (settings.SpeakFlagsValue() & SVSFIsXML) != 0;
    request.voiceIdentifier = voice->Voice().Id;
    request.speed = EngineSpeedForRate(voice->Rate());
    request.amplitude = AmplitudeForVolume(voice->Volume());
    if (engine.synthesize(request, reference) != SynthesisOutcome::Completed || reference.samples.empty())
        throw CannotRun{QStringLiteral("the engine did not synthesize the paragraph")};

    SpeechText = Paragraph.toStdString();
    ProcessEventsFor(LeadInMilliseconds);
    recorder.clear();
    ProcessEventsFor(LeadInMilliseconds);
    const std::int64_t startIndex = recorder.position();
    const int framesBefore = view.FramesDrawn();
    const int framesInPartBefore = view.FramesDrawnInPart(), framesKeptBefore = view.FramesKept();
    const int drawCost = view.MouthDrawCostMilliseconds();
    const double cpuAtStart = ProcessCpuMilliseconds();
    const SteadyClock::time_point started = SteadyClock::now();
    settings.start_speech();
    const int lead = voice->EventLeadMilliseconds();
    while (!ended && SteadyClock::now() - started < std::chrono::milliseconds(LongestSpeechMilliseconds))
        recorder.record(5);
    if (!ended)
        throw CannotRun{QStringLiteral("the paragraph never ended")};
    const double cpuOverParagraph = ProcessCpuMilliseconds() - cpuAtStart;
    recorder.record(TailMilliseconds);
    const int framesDrawn = view.FramesDrawn() - framesBefore;
    const int framesInPart = view.FramesDrawnInPart() - framesInPartBefore;
    const int framesKept = view.FramesKept() - framesKeptBefore;

    const std::optional<bench::StreamAlignment> alignment = bench::StreamAlignment::Find(
        reference.samples, engine.sampleRate(), recorder.samples(), test::RecordingRate, startIndex);
    if (!alignment)
        throw CannotRun{QStringLiteral("the paragraph is not in the recording (is the sink playing?)")};
    const std::optional<bench::SinkClock> clock =
        bench::SinkClock::Fit(recorder.position(), test::RecordingRate,
                              [&](std::int64_t index) { return recorder.playedAt(index); });
    if (!clock)
        throw CannotRun{QStringLiteral("the recording has too few blocks to time it")};
    const auto heardAt = [&](std::int64_t referenceSample) {
        return clock->At(alignment->RecordingIndex(referenceSample));
    };

    std::int64_t firstAudible = 0;
    while (firstAudible < static_cast<std::int64_t>(reference.samples.size()) &&
           std::abs(reference.samples[firstAudible]) < AudibleAmplitude)
        ++firstAudible;

    const std::vector<bench::VisemeOutcome> outcomes = bench::MatchFrames(visemes, frames, MouthClosed);
    // Ids 5 and 12 draw one frame only: their mouth is shown by whatever frame comes next, as a rule.
    const auto shownByTheNextFrame = [](int id) { return id == 5 || id == 12; };
    std::vector<double> skews;
    std::vector<double> skewsOfOthers;
    std::vector<double> raisedEarly;
    int skipped = 0;
    int notShown = 0;
    int oneFrameVisemes = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> detail(
        detailPath.isEmpty() ? nullptr : std::fopen(qPrintable(detailPath), "w"), &std::fclose);
    if (detail)
        std::fprintf(detail.get(), "viseme heard raised shown outcome\n");
    for (std::size_t i = 0; i < visemes.size(); ++i) {
        const SteadyClock::time_point heard = heardAt(visemes[i].referenceSample);
        raisedEarly.push_back(Milliseconds(heard - visemes[i].raised));
        if (detail) {
            const bool shown = outcomes[i].kind == bench::VisemeOutcome::Kind::Shown;
            std::fprintf(detail.get(), "%d %.1f %.1f %s %s\n", visemes[i].nextId,
                         Milliseconds(heard - started), Milliseconds(visemes[i].raised - started),
                         shown ? std::to_string(Milliseconds(outcomes[i].shown - started)).c_str() : "-",
                         shown                                                           ? "shown"
                         : outcomes[i].kind == bench::VisemeOutcome::Kind::NoMouthChange ? "no-change"
                         : supersededInYield[i]                                          ? "skipped"
                                                                                         : "not-shown");
        }
        oneFrameVisemes += shownByTheNextFrame(visemes[i].nextId) ? 1 : 0;
        switch (outcomes[i].kind) {
        case bench::VisemeOutcome::Kind::Shown:
            skews.push_back(Milliseconds(outcomes[i].shown - heard));
            if (!shownByTheNextFrame(visemes[i].nextId))
                skewsOfOthers.push_back(skews.back());
            break;
        case bench::VisemeOutcome::Kind::Superseded:
            // Otherwise decide_viseme passed it over: the same id as the last one it fully handled.
            ++(supersededInYield[i] ? skipped : notShown);
            break;
        case bench::VisemeOutcome::Kind::NeverShown:
            ++notShown;
            break;
        case bench::VisemeOutcome::Kind::NoMouthChange:
            break;
        }
    }

    const auto printSkews = [](const std::vector<double>& values, const std::string& suffix) {
        bench::PrintFigure("skew_p50_ms" + suffix, bench::Percentile(values, 0.5));
        bench::PrintFigure("skew_p95_ms" + suffix, bench::Percentile(values, 0.95));
        bench::PrintFigure("skew_max_ms" + suffix, bench::Percentile(values, 1));
        bench::PrintFigure("skew_min_ms" + suffix, bench::Percentile(values, 0));
    };
    printSkews(skews, "");
    bench::PrintFigure("first_audio_ms", Milliseconds(heardAt(firstAudible) - started));
    const double speechSeconds =
        static_cast<double>(reference.samples.size()) / static_cast<double>(engine.sampleRate());
    bench::PrintFigure("cpu_ms_per_speech_s", cpuOverParagraph / speechSeconds);
    bench::PrintFigure("frames_drawn", framesDrawn);
    // Of those: drawn only inside the changed mouth's rectangle, and not drawn at all (already on screen).
    bench::PrintFigure("frames_drawn_in_part", framesInPart);
    bench::PrintFigure("frames_kept", framesKept);
    bench::PrintFigure("frames_skipped", skipped);
    bench::PrintFigure("visemes", static_cast<double>(visemes.size()));
    // How the figures above come about.
    bench::PrintFigure("visemes_measured", static_cast<double>(skews.size()));
    bench::PrintFigure("visemes_not_shown", notShown);
    // Ids 5 and 12 wait for the next frame from any source (usually the next viseme's), by design.
    bench::PrintFigure("visemes_5_12", oneFrameVisemes);
    printSkews(skewsOfOthers, "_without_5_12");
    bench::PrintFigure("mouth_draw_cost_at_start_ms", drawCost);
    bench::PrintFigure("event_lead_ms", lead);
    bench::PrintFigure("mouth_draw_cost_at_end_ms", view.MouthDrawCostMilliseconds());
    bench::PrintFigure("raised_before_sound_p50_ms", bench::Percentile(raisedEarly, 0.5));
    bench::PrintFigure("raised_before_sound_p05_ms", bench::Percentile(raisedEarly, 0.05));
    bench::PrintFigure("raised_before_sound_p95_ms", bench::Percentile(raisedEarly, 0.95));
    bench::PrintFigure("playback_stall_ms", alignment->LargestShiftMilliseconds());
    bench::PrintFigure("recording_block_ms", clock->MedianBlockMilliseconds());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const Arguments arguments = ReadArguments(argc, argv);
    // Checked before the window system starts, which would end the program on its own without a display.
    if (arguments.sinkName.isEmpty() && qEnvironmentVariableIsEmpty("MORVANE_TEST_SINK")) {
        std::fprintf(stderr,
                     "bench-lipsync: cannot run: no sink (run it through scripts/test-services.sh, or "
                     "give one with --sink NAME)\n");
        return 1;
    }
    QApplication application(argc, argv);
    try {
        return Run(arguments);
    } catch (const CannotRun& failure) {
        std::fprintf(stderr, "bench-lipsync: cannot run: %s\n", qPrintable(failure.why));
        return 1;
    }
}
