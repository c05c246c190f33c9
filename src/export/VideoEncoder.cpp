/*
 * Finds the video encoder library at run time and passes each encoder call on to a backend made by
 * that library. LoadEncoderModule searches the folders once for the whole run. It keeps either the
 * library's make function or an error that lists each folder's problem. Each VideoEncoder calls
 * that function to get a backend of its own. Without a backend, Open puts the file's name in front
 * of the stored reason and fails, and AddFrame, AddSound and Finish return false.
 */
#include "export/VideoEncoder.h"

#include "export/internal/EncoderBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace morvane {

using namespace detail;

namespace {

struct EncoderModule {
    MakeEncoderFunction make = nullptr;
    QString error;
};

// Loaded once, on the first export, and kept for the rest of the run: beside the program (as installed
// and in the build's bin folder), else in the build's bin folder for programs that live elsewhere in it.
const EncoderModule& LoadEncoderModule() {
    static EncoderModule module;
    static std::once_flag loaded;
    // call_once makes the search happen once even when two exports start together: the second
    // waits for the first. A failed search is not tried again later in the run.
    std::call_once(loaded, [] {
        QStringList folders;
        // applicationDirPath needs a QCoreApplication, so without one only the build folder is
        // searched.
        if (QCoreApplication::instance())
            folders << QCoreApplication::applicationDirPath();
#ifdef MORVANE_ENCODER_BUILD_DIR
        folders << QStringLiteral(MORVANE_ENCODER_BUILD_DIR);
#endif
        QStringList problems;
        for (const QString& folder : folders) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(EncoderModuleName));
            // A folder without the file adds no problem; only a file that exists but cannot be
            // loaded or resolved does.
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            if (const auto make = reinterpret_cast<MakeEncoderFunction>(library.resolve(EncoderEntryPoint))) {
                module.make = make; // the library stays loaded: nothing unloads it
                return;
            }
            problems << library.errorString();
        }
        // When no folder held the file, the message says so rather than showing empty brackets.
        if (problems.isEmpty())
            problems
                << QStringLiteral("%1 is not beside the program").arg(QString::fromLatin1(EncoderModuleName));
        module.error =
            QStringLiteral("video encoding is not available (%1)").arg(problems.join(QStringLiteral("; ")));
    });
    return module;
}

} // namespace

// Only the last suffix counts, in any case: "talk.MP4" and "a.b.mp4" give Mp4, while "talk.mov" or
// a name with no dot gives none.
std::optional<VideoContainer> ContainerForFileName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mp4"))
        return VideoContainer::Mp4;
    if (suffix == QLatin1String("webm"))
        return VideoContainer::WebM;
    return std::nullopt;
}

class VideoEncoder::Impl {
public:
    std::unique_ptr<EncoderBackend> backend;
    QString error; // only while there is no backend
};

VideoEncoder::VideoEncoder() : impl_(std::make_unique<Impl>()) {
    const EncoderModule& module = LoadEncoderModule();
    if (module.make)
        module.make(&impl_->backend);
    // A backend that make left null counts as missing, and the module's error is kept to report at
    // Open.
    if (!impl_->backend)
        impl_->error = module.error;
}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Open(const VideoEncoderSettings& settings) {
    if (!impl_->backend) {
        // The message names the file as the user knows it, falling back to the path when
        // nameInMessages is empty.
        impl_->error = QStringLiteral("%1: %2").arg(
            settings.nameInMessages.isEmpty() ? settings.path : settings.nameInMessages, impl_->error);
        return false;
    }
    return impl_->backend->Open(settings);
}

bool VideoEncoder::AddFrame(const QImage& picture) {
    // Short-circuits to false without a backend, so callers need not check for one.
    return impl_->backend && impl_->backend->AddFrame(picture);
}

bool VideoEncoder::AddSound(const std::int16_t* samples, std::int64_t count) {
    return impl_->backend && impl_->backend->AddSound(samples, count);
}

bool VideoEncoder::Finish() {
    return impl_->backend && impl_->backend->Finish();
}

const QString& VideoEncoder::error() const {
    return impl_->backend ? impl_->backend->error() : impl_->error;
}

QSize VideoEncoder::frameSize() const {
    return impl_->backend ? impl_->backend->frameSize() : QSize();
}

} // namespace morvane
