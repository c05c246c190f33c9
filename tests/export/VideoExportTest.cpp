// A short talk exported and read back with the same libraries: its length is the speech's, its sound is
// the speech, each viseme's frame shows that viseme's mouth as morvane-render draws it, and the subtitles
// follow the sentences. Then the faults: cancellation, folders that are missing or cannot be written, an
// empty script; none leaves a file under the chosen name.
#include "export/VideoExport.h"
#include "DecodedVideo.h"
#include "avatar_view/RigTable.h"
#include "speech/voice/OfflineSynthesis.h"
#include "support/GLTestSupport.h"
#include "support/TestRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <map>

namespace morvane {
namespace {

const QString Script = QStringLiteral("Hello there. <break time=\"300ms\"/> We move the mouth.");
constexpr int Fps = 30;
const QSize Size(320, 240);

class VideoExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        media_ = folder_.filePath(QStringLiteral("media"));
        QDir().mkpath(media_);
        WriteRig(media_);
    }
    ExportRequest Request(const QString& name) const {
        ExportRequest request;
        request.outputPath = folder_.filePath(name);
        request.script = Script;
        request.scene.size = Size;
        request.scene.mediaFolder = media_.toStdString() + "/";
        request.scene.backdropFile = "vsp_bg.x";
        request.scene.cameraZ = -14;
        request.framesPerSecond = Fps;
        return request;
    }
    // Everything in the folder except the rig.
    QStringList Written() const {
        QStringList names = QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort(Qt::CaseSensitive);
        return names;
    }

    QTemporaryDir folder_;
    QString media_;
    std::atomic<bool> cancel_{false};
};

OfflineSpeech DirectSpeech() {
    OfflineSpeechRequest request;
    request.text = Script;
    OfflineSpeechResult result = SynthesizeToMemory(request);
    EXPECT_TRUE(result.speech) << result.error.toStdString();
    return result.speech ? *result.speech : OfflineSpeech{};
}

// morvane-render's contact sheet at the video's size: every mouth as the view itself draws it.
std::map<std::string, QImage> ViewPictures(const QString& media, const QString& folder) {
    const QString sheetPath = QDir(folder).filePath(QStringLiteral("sheet.png"));
    QProcess render;
    render.start(QStringLiteral(MORVANE_BINARY_DIR "/bin/morvane-render"),
                 {"--out", sheetPath, "--size", QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height()),
                  "--sheet", "--media", media, "--camera", "0,0,-14"});
    EXPECT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage sheet = QImage(sheetPath).convertToFormat(QImage::Format_RGB32);
    std::map<std::string, QImage> pictures;
    constexpr int Columns = 7, LabelHeight = 28;
    const char* codes[] = {"mo",  "m1",  "m2",  "m3",  "m4",  "m5",  "m6",  "m7",  "m8",  "m9",
                           "m10", "m11", "m12", "m13", "m14", "m15", "m16", "m17", "m18", "m19",
                           "m20", "m21", "mbr", "mbl", "mbh", "mbs", "ml",  "mr"};
    for (int i = 0; i < 28; ++i)
        pictures[codes[i]] =
            sheet.copy((i % Columns) * Size.width(), (i / Columns) * (Size.height() + LabelHeight),
                       Size.width(), Size.height());
    return pictures;
}

double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The loudness of the sound in 10 ms steps. The engine's noise sources (its fricatives) differ from one
// synthesis to the next, so two syntheses of one text match in their loudness contour, not sample by sample.
std::vector<double> Envelope(const std::vector<float>& sound, int sampleRate) {
    const std::size_t step = static_cast<std::size_t>(sampleRate / 100);
    std::vector<double> envelope;
    for (std::size_t start = 0; start + step <= sound.size(); start += step) {
        double energy = 0;
        for (std::size_t i = start; i < start + step; ++i)
            energy += double(sound[i]) * sound[i];
        envelope.push_back(std::sqrt(energy / step));
    }
    return envelope;
}

// The largest normalised correlation of two loudness contours over shifts of up to 50 ms.
double EnvelopeCorrelation(const std::vector<float>& a, const std::vector<float>& b, int sampleRate) {
    const std::vector<double> x = Envelope(a, sampleRate), y = Envelope(b, sampleRate);
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double value : v)
            sum += value;
        return v.empty() ? 0 : sum / v.size();
    };
    const double mx = mean(x), my = mean(y);
    double best = -1;
    for (int shift = -5; shift <= 5; ++shift) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::int64_t j = static_cast<std::int64_t>(i) + shift;
            if (j < 0 || j >= static_cast<std::int64_t>(y.size()))
                continue;
            xy += (x[i] - mx) * (y[j] - my), xx += (x[i] - mx) * (x[i] - mx), yy += (y[j] - my) * (y[j] - my);
        }
        if (xx > 0 && yy > 0)
            best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

std::vector<float> Floats(const OfflineSpeech& speech) {
    return std::vector<float>(speech.samples.begin(), speech.samples.end());
}

TEST_F(VideoExport, Mp4HoldsTheSpeechItsMouthsAndItsSubtitles) {
    ExportRequest request = Request(QStringLiteral("talk.mp4"));
    request.subtitles = true;
    const ExportOutcome outcome = ExportVideo(request, nullptr, cancel_);
    ASSERT_TRUE(outcome.completed) << outcome.message.toStdString();
    EXPECT_LT(outcome.framesDrawn, outcome.frameCount); // still frames are not drawn again
    EXPECT_EQ(Written(), QStringList({"talk.mp4", "talk.vtt"}));

    const OfflineSpeech speech = DirectSpeech();
    const double speechSeconds = double(speech.samples.size()) / speech.sampleRate;
    const DecodedVideo video = DecodeVideo(request.outputPath, speech.sampleRate);
    ASSERT_TRUE(video.error.isEmpty()) << video.error.toStdString();
    EXPECT_EQ(video.videoCodec, "h264");
    EXPECT_EQ(video.audioCodec, "aac");
    EXPECT_EQ(video.framesPerSecond, Fps);
    const double videoSeconds = double(video.frames.size()) / Fps;
    EXPECT_NEAR(videoSeconds, speechSeconds, 1.0 / Fps);
    EXPECT_NEAR(video.durationSeconds, speechSeconds, 1.0 / Fps);
    ASSERT_FALSE(video.frames.empty());
    EXPECT_EQ(video.frames.front().size(), Size);

    // The sound is the synthesised speech, and not just any speech: another text does not match.
    const double same = EnvelopeCorrelation(Floats(speech), video.sound, speech.sampleRate);
    EXPECT_GT(same, 0.9);
    OfflineSpeechRequest other;
    other.text = QStringLiteral("Something else entirely, said at another pace.");
    EXPECT_LT(EnvelopeCorrelation(Floats(*SynthesizeToMemory(other).speech), video.sound, speech.sampleRate),
              same - 0.3);
    EXPECT_NEAR(double(video.sound.size()) / speech.sampleRate, speechSeconds, 1.0 / Fps);

    // At each viseme that no other viseme follows within its frame, that frame shows the viseme's mouth:
    // the nearest of the view's own pictures is that mouth's, within the codec's small error.
    const std::map<std::string, QImage> pictures = ViewPictures(media_, folder_.path());
    std::vector<OfflineSpeechEvent> visemes;
    for (const OfflineSpeechEvent& event : speech.events)
        if (event.kind == OfflineSpeechEvent::Kind::Viseme)
            visemes.push_back(event);
    int checked = 0;
    for (std::size_t i = 0; i < visemes.size(); ++i) {
        if (visemes[i].visemeId == 0)
            continue; // silence keeps the last mouth unless Mouth Closed is on
        const std::int64_t frame = visemes[i].sample * Fps / speech.sampleRate;
        const std::int64_t frameEnd = (frame + 1) * speech.sampleRate / Fps;
        if (i + 1 < visemes.size() && visemes[i + 1].sample < frameEnd)
            continue;
        ASSERT_LT(frame, static_cast<std::int64_t>(video.frames.size()));
        const std::string expected = "m" + std::to_string(visemes[i].visemeId);
        std::string nearest;
        double nearestDifference = 1e9;
        for (const auto& [code, picture] : pictures)
            if (const double difference = MeanDifference(video.frames[frame], picture);
                difference < nearestDifference)
                nearest = code, nearestDifference = difference;
        EXPECT_EQ(nearest, expected) << "frame " << frame;
        EXPECT_LT(MeanDifference(video.frames[frame], pictures.at(expected)), 2.0) << "frame " << frame;
        ++checked;
    }
    EXPECT_GT(checked, 10);

    // One cue a sentence, in order, inside the talk.
    QFile vtt(outcome.subtitlePath);
    ASSERT_TRUE(vtt.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(vtt.readAll());
    ASSERT_TRUE(text.startsWith("WEBVTT\n"));
    static const QRegularExpression cue(QStringLiteral(
        "(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) --> (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})\\n([^\\n]+)"));
    QStringList sentences;
    double previousEnd = 0;
    for (auto match = cue.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        auto seconds = [&](int first) {
            return m.captured(first).toInt() * 3600 + m.captured(first + 1).toInt() * 60 +
                   m.captured(first + 2).toInt() + m.captured(first + 3).toInt() / 1000.0;
        };
        EXPECT_GE(seconds(1), previousEnd);
        EXPECT_GT(seconds(5), seconds(1));
        EXPECT_LE(seconds(5), speechSeconds + 0.001);
        previousEnd = seconds(5);
        sentences << m.captured(9);
    }
    EXPECT_EQ(sentences, QStringList({"Hello there.", "We move the mouth."}));
}

TEST_F(VideoExport, WebMUsesVp9AndOpus) {
    const ExportRequest request = Request(QStringLiteral("talk.WEBM"));
    const ExportOutcome outcome = ExportVideo(request, nullptr, cancel_);
    ASSERT_TRUE(outcome.completed) << outcome.message.toStdString();
    const OfflineSpeech speech = DirectSpeech();
    const DecodedVideo video = DecodeVideo(request.outputPath, speech.sampleRate);
    ASSERT_TRUE(video.error.isEmpty()) << video.error.toStdString();
    EXPECT_EQ(video.videoCodec, "vp9");
    EXPECT_EQ(video.audioCodec, "opus");
    EXPECT_NEAR(double(video.frames.size()) / Fps, double(speech.samples.size()) / speech.sampleRate,
                1.0 / Fps);
    EXPECT_GT(EnvelopeCorrelation(Floats(speech), video.sound, speech.sampleRate), 0.9);
    EXPECT_EQ(Written(), QStringList({"talk.WEBM"}));
}

TEST_F(VideoExport, CancelHalfwayLeavesNoFile) {
    ExportRequest request = Request(QStringLiteral("talk.mp4"));
    request.subtitles = true;
    std::int64_t seen = 0;
    const ExportOutcome outcome = ExportVideo(
        request,
        [&](const ExportProgress& progress) {
            seen = progress.framesDone;
            if (progress.frameCount > 0 && progress.framesDone * 2 >= progress.frameCount)
                cancel_ = true;
        },
        cancel_);
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(outcome.message.toStdString(), "The export was cancelled; no file was written.");
    EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
}

TEST_F(VideoExport, BadOutputsAndAnEmptyScriptGiveAMessageAndNoFile) {
    const QString missing = folder_.filePath(QStringLiteral("no/such/folder/talk.mp4"));
    // Tests may run as root, whom permission bits do not stop; /proc refuses new files to everyone.
    const QString unwritable = QStringLiteral("/proc/morvane-talk.mp4");
    struct Case {
        const char* name;
        QString path;
        QString script;
        QString message;
    } cases[] = {
        {"missing folder", missing, Script,
         missing + QStringLiteral(": the folder ") + folder_.filePath(QStringLiteral("no/such/folder")) +
             QStringLiteral(" does not exist.")},
        {"unwritable folder", unwritable, Script,
         unwritable + QStringLiteral(": the folder /proc cannot be written")},
        {"empty script", folder_.filePath(QStringLiteral("empty.mp4")),
         QStringLiteral("  <break time=\"1s\"/> "),
         QStringLiteral("The script is empty: there is nothing to export.")},
        {"unknown extension", folder_.filePath(QStringLiteral("talk.avi")), Script,
         folder_.filePath(QStringLiteral("talk.avi")) +
             QStringLiteral(": the name must end in .mp4 or .webm.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRequest request = Request(QStringLiteral("x.mp4"));
        request.outputPath = c.path;
        request.script = c.script;
        request.subtitles = true;
        const ExportOutcome outcome = ExportVideo(request, nullptr, cancel_);
        EXPECT_FALSE(outcome.completed);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_TRUE(outcome.message.startsWith(c.message)) << outcome.message.toStdString();
        EXPECT_FALSE(QFile::exists(c.path));
    }
    EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
}

// The view's placement of the avatar (after a drag rotation) is the exported one: the fixed placement given
// as a pose draws what no pose draws, and a turned avatar draws something else.
TEST_F(VideoExport, TheAvatarsPoseIsTheViews) {
    const Matrix4 fixed = MatrixTranslation(AvatarRootX, AvatarRootY, AvatarRootZ);
    struct Case {
        const char* name;
        std::optional<Matrix4> pose;
    } cases[] = {
        {"none", std::nullopt}, {"fixed", fixed}, {"turned", MatrixMultiply(MatrixRotationZ(0.6f), fixed)}};
    std::map<std::string, QImage> first;
    for (const Case& c : cases) {
        ExportRequest request = Request(QString::fromUtf8(c.name) + QStringLiteral(".mp4"));
        request.scene.avatarPose = c.pose;
        const ExportOutcome outcome = ExportVideo(request, nullptr, cancel_);
        ASSERT_TRUE(outcome.completed) << outcome.message.toStdString();
        const DecodedVideo video = DecodeVideo(request.outputPath, 22050);
        ASSERT_FALSE(video.frames.empty());
        first[c.name] = video.frames.front();
    }
    EXPECT_LT(MeanDifference(first["fixed"], first["none"]), 1.0);
    EXPECT_GT(MeanDifference(first["turned"], first["none"]), 5.0);
}

// A full disk, as the file system reports it: a limit on the size of any file this process writes.
TEST_F(VideoExport, AFullDiskGivesAMessageAndNoFile) {
    const ExportRequest request = Request(QStringLiteral("full.mp4"));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the program
    rlimit small = previous;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportOutcome outcome = ExportVideo(request, nullptr, cancel_);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("is the disk full?")))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.startsWith(request.outputPath + QStringLiteral(": ")))
        << outcome.message.toStdString();
    EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
}

} // namespace
} // namespace morvane
