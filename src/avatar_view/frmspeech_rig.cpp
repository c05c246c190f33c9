// Building the rig and drawing it.
#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "scene/CD3DFrame.h"
#include "scene/XFilePrefetch.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace morvane {

void frmspeech::load_start() {
    if (RigLoading)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    RigLoading = true;
    // Every file of the rig is parsed ahead on worker threads while the frames are filled here in order.
    const std::vector<std::string> paths = RigFilePaths(MediaFolder, BackdropFile);
    constexpr std::size_t BackdropPath = 0, HeadPath = 1, FirstMouthPath = 2;
    XFilePrefetch prefetch(paths);

    auto avatarRoot = std::make_shared<CD3DFrame>();
    auto head = std::make_shared<CD3DFrame>();
    auto backdrop = std::make_shared<CD3DFrame>();
    std::array<std::shared_ptr<CD3DFrame>, MouthFrameCount> mouths;
    for (auto& mouth : mouths)
        mouth = std::make_shared<CD3DFrame>();
    QCoreApplication::processEvents();

    // A file that cannot be loaded keeps what was read before its fault (often nothing): the rest of that
    // part is simply not drawn, and the reader's message goes to standard error.
    Direct3DDevice* device = Device3D.get();
    auto load = [&](CD3DFrame& frame, const std::string& path) {
        if (path.empty())
            return;
        std::string error;
        try {
            frame.InitFromFile(device, path, nullptr, nullptr, &prefetch, &error);
        } catch (const std::exception& failure) {
            // InitFromFile throws nothing of its own; this keeps anything else from ending the build.
            error = path + ": " + failure.what();
        }
        if (!error.empty())
            std::fprintf(stderr, "morvane: %s\n", error.c_str());
    };
    if (paths[BackdropPath].empty())
        std::fprintf(
            stderr,
            "morvane: the backdrop \"%s\" is not a file name in the media folder; no backdrop is shown\n",
            BackdropFile.c_str());
    load(*backdrop, paths[BackdropPath]);
    load(*head, paths[HeadPath]);
    for (int i = 0; i < MouthFrameCount; ++i)
        load(*mouths[i], paths[FirstMouthPath + i]);
    backdrop->SetScale(BackdropScale);
    if (Device3D)
        Device3D->SetRenderState(d3d::D3DRS_AMBIENT, RigAmbientState);

    // The old scene stays in place until the new one is complete, so a redraw during loading draws it.
    auto sceneRoot = std::make_shared<CD3DFrame>();
    auto intermediate = NewFrame(sceneRoot);
    avatarRoot->AddChild(head);
    avatarRoot->AddChild(backdrop);
    for (const auto& mouth : mouths)
        avatarRoot->AddChild(mouth);
    intermediate->AddChild(avatarRoot);
    avatarRoot->AddTranslation(CombineReplace, AvatarRootX, AvatarRootY, AvatarRootZ);

    SceneRoot = std::move(sceneRoot);
    ++rigGeneration_;
    AvatarRoot = std::move(avatarRoot);
    HeadFrame = std::move(head);
    BackdropFrame = std::move(backdrop);
    MouthFrames = std::move(mouths);
    // New frames start enabled; the first picture must not show all 28 mouths at once.
    EnableOnlyCurrentMouth();

    QCoreApplication::processEvents();
    RenderScene();
    QCoreApplication::processEvents();
    SceneReady = true;
    QGuiApplication::restoreOverrideCursor();
    RigLoading = false;
    QCoreApplication::processEvents();
}

void frmspeech::EnableOnlyCurrentMouth() {
    for (int i = 0; i < MouthFrameCount; ++i)
        if (MouthFrames[i])
            MouthFrames[i]->Enabled = MouthFrameTable[i].code == CurrentMouth;
}

void frmspeech::RenderScene() {
    if (!SceneRoot)
        return;
    if (!CheckDevice())
        return;
    const auto started = std::chrono::steady_clock::now();
    const RedrawPlanner::Plan plan =
        redraw_.Next(*Device3D, *SceneRoot, rigGeneration_, ClearColour, MouthFrames);
    if (plan.extent == RedrawPlanner::Extent::Nothing) {
        // The window shows this very frame already (lip-sync's first call of two, as a rule).
        EnableOnlyCurrentMouth();
        ++framesKept_;
    } else {
        const bool inPart = plan.extent == RedrawPlanner::Extent::Region;
        Device3D->SetDrawRegion(inPart ? plan.region : QRect());
        ClearScene(ClearColour);
        Device3D->BeginScene();
        SceneRoot->Render(Device3D.get());
        // After the draw: what is enabled now is what the next frame shows.
        EnableOnlyCurrentMouth();
        Device3D->EndScene();
        Device3D->SetDrawRegion(QRect());
        PresentScene(nullptr, inPart ? plan.region : QRect());
        // The first frame also compiles the shaders and uploads the rig.
        if (framesWhole_ + framesInPart_ > 0)
            frameCost_.Add(std::chrono::steady_clock::now() - started);
        ++(inPart ? framesInPart_ : framesWhole_);
    }
    redraw_.Presented();
    ++framesDrawn_;
    if (frameObserver_)
        frameObserver_();
    emit framePresented();
}

} // namespace morvane
