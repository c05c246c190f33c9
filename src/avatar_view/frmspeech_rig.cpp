// Building the rig and drawing it.
#include "avatar_view/AvatarState.h"
#include "avatar_view/RigBuild.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "scene/CD3DFrame.h"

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
    QCoreApplication::processEvents();
    RigFrames rig = BuildRigFrames(Device3D.get(), MediaFolder, BackdropFile, [](const std::string& problem) {
        std::fprintf(stderr, "morvane: %s\n", problem.c_str());
    });
    if (Device3D)
        Device3D->SetRenderState(d3d::D3DRS_AMBIENT, RigAmbientState);

    // The old scene stays in place until the new one is complete, so a redraw during loading draws it.
    SceneRoot = std::move(rig.sceneRoot);
    ++rigGeneration_;
    AvatarRoot = std::move(rig.avatarRoot);
    HeadFrame = std::move(rig.head);
    BackdropFrame = std::move(rig.backdrop);
    MouthFrames = std::move(rig.mouths);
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
