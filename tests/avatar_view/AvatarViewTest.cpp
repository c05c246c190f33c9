// The avatar view on a real device with a small rig of our own: the rig build, the lip-sync table, the
// random movements, the camera, the drag rotation and Reset.
#include "avatar_view/AvatarState.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "support/GLTestSupport.h"
#include "support/TestRig.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace morvane {
namespace {

class AvatarView : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ResetAvatarState();
        ASSERT_TRUE(media_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(media_.path()); // the view takes the current folder when the head file is there
    }
    void TearDown() override {
        view_.reset();
        QDir::setCurrent(previous_);
        ResetAvatarState();
        DeviceTest::TearDown();
    }
    void Create(std::set<std::string> skip = {}) {
        WriteRig(media_.path(), std::move(skip));
        view_ = std::make_unique<frmspeech>();
        view_->resize(800, 600);
        ASSERT_TRUE(view_->CreateView());
        CameraZ = -14;
        view_->zoom_in();
    }
    std::vector<int> EnabledMouths() const {
        std::vector<int> enabled;
        for (int i = 0; i < MouthFrameCount; ++i)
            if (view_->MouthFramesOf()[i]->Enabled)
                enabled.push_back(i);
        return enabled;
    }
    QImage Picture() {
        view_->RenderScene();
        view_->RenderScene();
        return Device3D->ReadBackBuffer();
    }
    QTemporaryDir media_;
    QString previous_;
    std::unique_ptr<frmspeech> view_;
};

TEST_F(AvatarView, BuildsTheRigInItsOrderAndShowsOnlyTheCurrentMouthFromTheFirstFrame) {
    std::vector<int> mouthMeshesDrawn;
    Create();
    EXPECT_EQ(view_->MediaFolderPath(), QDir::currentPath().toStdString() + "/");
    EXPECT_TRUE(view_->IsSceneReady());
    const auto avatar = view_->AvatarRootFrame();
    ASSERT_EQ(avatar->GetChildFrameCount(), 2 + MouthFrameCount);
    EXPECT_EQ(avatar->GetChildFrame(0), view_->HeadFrameOf());
    EXPECT_EQ(avatar->GetChildFrame(1), view_->BackdropFrameOf());
    for (int i = 0; i < MouthFrameCount; ++i)
        EXPECT_EQ(avatar->GetChildFrame(2 + i), view_->MouthFramesOf()[i]);
    EXPECT_EQ(view_->HeadFrameOf()->GetChildMesh(0)->ObjectName, "Head");
    EXPECT_EQ(view_->MouthFramesOf()[0]->GetChildMesh(0)->ObjectName, "Mouth0");
    EXPECT_EQ(avatar->GetMatrix(), MatrixTranslation(-2, -8, 0));
    EXPECT_EQ(view_->BackdropFrameOf()->GetScale(), 2.0f);
    EXPECT_EQ(Device3D->GetRenderState(d3d::D3DRS_AMBIENT), RigAmbientState);
    // The scene root holds one intermediate frame whose only child is the avatar root.
    ASSERT_EQ(view_->SceneRootFrame()->GetChildFrameCount(), 1);
    EXPECT_EQ(view_->SceneRootFrame()->GetChildFrame(0)->GetChildFrame(0), avatar);

    // Even the first frame after a build draws one mouth: head, backdrop, "mo". (A paint during the build
    // may draw the old scene first; that frame is not the one looked at.)
    int draws = 0;
    const CD3DFrame* oldScene = view_->SceneRootFrame().get();
    std::optional<int> firstFrameDraws;
    Device3D->SetDrawObserver([&](const DrawRecord&) { ++draws; });
    view_->SetFrameObserver([&] {
        if (!firstFrameDraws && view_->SceneRootFrame().get() != oldScene)
            firstFrameDraws = draws;
        draws = 0;
    });
    BackdropFile = std::string(SecondBackdropFile);
    view_->load_start();
    ASSERT_TRUE(firstFrameDraws.has_value());
    EXPECT_EQ(*firstFrameDraws, 3);
    EXPECT_EQ(EnabledMouths(), std::vector<int>{0});
    EXPECT_EQ(view_->BackdropFrameOf()->GetChildMesh(0)->ObjectName, "Backdrop2");
}

TEST_F(AvatarView, MissingMouthFileLeavesItsFrameEmpty) {
    Create({"vsp_f7.x"});
    EXPECT_EQ(view_->MouthFramesOf()[7]->GetChildMeshCount(), 0);
    EXPECT_EQ(view_->MouthFramesOf()[8]->GetChildMeshCount(), 1);
    const QImage noMouth = [&] {
        CurrentMouth = "m7";
        return Picture();
    }();
    CurrentMouth = "not a code";
    EXPECT_EQ(Picture(), noMouth);
}

TEST_F(AvatarView, EveryCodeShowsItsOwnMouthAndOtherCodesNone) {
    Create();
    std::vector<QImage> pictures;
    for (const MouthFrameEntry& entry : MouthFrameTable) {
        CurrentMouth = std::string(entry.code);
        pictures.push_back(Picture());
        EXPECT_EQ(EnabledMouths().size(), 1u);
    }
    for (std::size_t a = 0; a < pictures.size(); ++a)
        for (std::size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b])
                << MouthFrameTable[a].code << " and " << MouthFrameTable[b].code;
    // "m0" (m and the digit zero) is not "mo": head and backdrop only.
    CurrentMouth = "m0";
    const QImage none = Picture();
    EXPECT_TRUE(EnabledMouths().empty());
    for (const QImage& picture : pictures)
        EXPECT_NE(picture, none);
    const Rgb centre = PixelAt(none, 400, 300);
    EXPECT_NE(ChannelDistance(centre, {255, 255, 255}), 0); // the head is there
}

TEST_F(AvatarView, LipSyncFollowsTheVisemeTableAndShowsEveryNewMouthAtOnce) {
    Create();
    // The mouth a frame shows is the one enabled before it is drawn (the enabled frame changes after).
    std::string enabled = CurrentMouth, shownByLastFrame;
    view_->SetFrameObserver([&] {
        shownByLastFrame = enabled;
        enabled = EnabledMouths().size() == 1 ? std::string(MouthFrameTable[EnabledMouths()[0]].code) : "";
    });
    struct Step {
        float viseme;
        bool mouthClosed;
        std::string mouth;
        int frames;
        float lastViseme;
        std::string shown; // by the last frame drawn, when one was drawn
    };
    // From LastViseme 0 and mouth "mo".
    const Step steps[] = {
        {0, false, "mo", 0, 0, ""}, // same as the last: nothing
        {3, false, "m3", 2, 3, "m3"},
        {3, false, "m3", 0, 3, ""}, // a repeat does nothing
        {5, false, "m5", 2, 3, "m5"},
        {5, false, "m5", 2, 3, "m5"}, // 5 is handled again
        {12, false, "m12", 2, 3, "m12"},
        {12, false, "m12", 2, 3, "m12"},
        {3, false, "m3", 2, 3, "m3"}, // the viseme before them comes back: so does its mouth
        {3, false, "m3", 0, 3, ""},   // and from then on a repeat does nothing again
        {21, false, "m21", 2, 21, "m21"},
        {0, false, "m21", 1, 0, "m21"}, // silence without Mouth Closed keeps the mouth
        {6, false, "m6", 2, 6, "m6"},
        {0, true, "mo", 2, 0, "mo"}, // with Mouth Closed it closes
        {22, false, "mo", 1, 22, "mo"},
        {-1, false, "mo", 1, -1, "mo"}, // not a viseme: only LastViseme
        {2.5f, false, "mo", 1, 2.5f, "mo"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.viseme);
        MouthClosed = step.mouthClosed;
        NextViseme = step.viseme;
        const int before = view_->FramesDrawn();
        shownByLastFrame.clear();
        view_->decide_viseme();
        EXPECT_EQ(CurrentMouth, step.mouth);
        EXPECT_EQ(view_->FramesDrawn() - before, step.frames);
        EXPECT_EQ(LastViseme, step.lastViseme);
        EXPECT_EQ(shownByLastFrame, step.shown);
    }
    view_->SetFrameObserver(nullptr);
}

TEST_F(AvatarView, MovementsComeFromTheTableInTheSameOrderEveryRunAndEndClosed) {
    // The mouth each draw r shows first; a draw without a movement goes straight back to "mo".
    const std::map<int, std::string> movementTable{{1, "mo"}, {2, "mo"}, {3, "mbh"}, {4, "mbs"}, {5, "mr"},
                                                   {6, "ml"}, {7, "m1"}, {8, "mo"},  {9, "mo"}};
    // The first frame of each tick shows its draw (paints may come later, while events run).
    auto ticks = [&] {
        std::vector<int> draws;
        std::string firstShown;
        bool tickStarted = false;
        view_->SetFrameObserver([&] {
            if (tickStarted)
                firstShown = CurrentMouth;
            tickStarted = false;
        });
        for (int i = 0; i < 90; ++i) {
            tickStarted = true;
            view_->MovementTick();
            const int r = view_->LastMovementDraw();
            draws.push_back(r);
            if (!movementTable.count(r)) {
                ADD_FAILURE() << "draw " << r << " is outside 1 to 9";
                continue;
            }
            EXPECT_EQ(firstShown, movementTable.at(r)) << "draw " << r;
            EXPECT_EQ(CurrentMouth, "mo"); // every tick ends closed
        }
        view_->SetFrameObserver(nullptr);
        return draws;
    };
    Create();
    const std::vector<int> first = ticks();
    view_.reset();
    Create();
    const std::vector<int> second = ticks();
    EXPECT_EQ(first, second) << "the draws repeat from run to run";
    // Every row of the table was met.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), movementTable.size());

    EXPECT_FALSE(view_->IsMovementTimerActive());
    ShowMovements = true;
    view_->UpdateMovementTimer();
    EXPECT_TRUE(view_->IsMovementTimerActive());
    ShowMovements = false;
    view_->UpdateMovementTimer();
    EXPECT_FALSE(view_->IsMovementTimerActive());
}

TEST_F(AvatarView, CameraStepsMoveTheEyeByOneUnit) {
    Create();
    struct Step {
        void (frmspeech::*command)();
        Vector3 eye;
    };
    const Step steps[] = {{&frmspeech::ZoomIn, {0, 0, -13}},    {&frmspeech::ZoomOut, {0, 0, -14}},
                          {&frmspeech::MoveUp, {0, 1, -14}},    {&frmspeech::MoveDown, {0, 0, -14}},
                          {&frmspeech::MoveLeft, {-1, 0, -14}}, {&frmspeech::MoveRight, {0, 0, -14}}};
    for (const Step& step : steps) {
        const int before = view_->FramesDrawn();
        (view_.get()->*step.command)();
        EXPECT_EQ((Vector3{CameraX, CameraY, CameraZ}), step.eye);
        Matrix4 view;
        Device3D->GetTransform(d3d::D3DTS_VIEW, view);
        EXPECT_EQ(view, MatrixLookAtLH(step.eye, {0, 0, 0}, {0, 1, 0}));
        EXPECT_EQ(view_->FramesDrawn() - before, 1);
    }
    for (int i = 0; i < 14; ++i)
        view_->ZoomIn();
    EXPECT_EQ(CameraZ, 0.0f); // no step is refused
}

TEST_F(AvatarView, DragRotatesTheAvatarAndResetPutsItBack) {
    Create();
    RotateMode = true;
    view_->ViewMouseDown(100, 100);
    view_->ViewMouseMove(100, 100, Qt::LeftButton); // no change of position: no rotation
    view_->ViewMouseMove(103, 104, Qt::RightButton);
    view_->ViewMouseMove(103, 104, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(view_->AvatarRootFrame()->GetMatrix(), MatrixTranslation(-2, -8, 0));

    view_->ViewMouseMove(103, 104, Qt::LeftButton);
    const float angle = 5 / std::sqrt(2525.0f); // r = 5, s = sqrt(50^2 + 5^2)
    EXPECT_NEAR(angle, 0.0995f, 1e-4f);
    // The camera looks straight along +z, so the view-space axis (-dy/r, -dx/r, 0) is the local one.
    const Matrix4 expected =
        MatrixMultiply(MatrixRotationAxis({-0.8f, -0.6f, 0}, angle), MatrixTranslation(-2, -8, 0));
    const Matrix4 actual = view_->AvatarRootFrame()->GetMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f);

    view_->ViewMouseUp();
    view_->ViewMouseMove(120, 120, Qt::LeftButton); // no longer dragging
    EXPECT_EQ(view_->AvatarRootFrame()->GetMatrix(), actual);

    view_->MoveUp();
    view_->frnt_view();
    EXPECT_EQ(view_->AvatarRootFrame()->GetMatrix(), MatrixTranslation(-2, -8, 0));
    EXPECT_EQ(CameraY, 1.0f); // Reset leaves the camera
}

TEST_F(AvatarView, ARebuildAfterARotationPutsTheAvatarBackAndKeepsTheCameraAndTheMouth) {
    Create();
    RotateMode = true;
    view_->ViewMouseDown(100, 100);
    view_->ViewMouseMove(130, 90, Qt::LeftButton);
    view_->ViewMouseUp();
    ASSERT_NE(view_->AvatarRootFrame()->GetMatrix(), MatrixTranslation(-2, -8, 0));
    view_->MoveUp();
    view_->MoveLeft();
    CurrentMouth = "m7";
    view_->RenderScene();
    Matrix4 cameraBefore;
    Device3D->GetTransform(d3d::D3DTS_VIEW, cameraBefore);

    BackdropFile = std::string(SecondBackdropFile);
    view_->load_start();
    EXPECT_EQ(view_->AvatarRootFrame()->GetMatrix(), MatrixTranslation(-2, -8, 0));
    EXPECT_EQ((Vector3{CameraX, CameraY, CameraZ}), (Vector3{-1, 1, -14}));
    Matrix4 cameraAfter;
    Device3D->GetTransform(d3d::D3DTS_VIEW, cameraAfter);
    EXPECT_EQ(cameraAfter, cameraBefore);
    EXPECT_EQ(CurrentMouth, "m7");
    EXPECT_EQ(EnabledMouths(), std::vector<int>{7});
}

TEST_F(AvatarView, ResizingTheViewKeepsTheProjectionInProportion) {
    Create();
    view_->resize(600, 600);
    ProcessEvents(100);
    EXPECT_FLOAT_EQ(AspectRatio, static_cast<float>(ClientHeight) / static_cast<float>(ClientWidth));
    EXPECT_EQ(ClientWidth, view_->View()->ClientSize().width());
    EXPECT_EQ(ClientHeight, view_->View()->ClientSize().height());
}

TEST_F(AvatarView, ARebuildRequestedDuringABuildIsIgnored) {
    Create();
    const CD3DFrame* before = view_->SceneRootFrame().get();
    std::set<const CD3DFrame*> built;
    // Any frame drawn while the rig loads (its own, or a paint) asks for another build; it must be refused.
    // A build that went ahead would put a scene of its own in place: count the scenes drawn.
    view_->SetFrameObserver([&] {
        if (view_->IsRigLoading())
            view_->load_start();
        built.insert(view_->SceneRootFrame().get());
    });
    view_->load_start();
    built.insert(view_->SceneRootFrame().get());
    built.erase(before);
    EXPECT_EQ(built.size(), 1u);
    EXPECT_FALSE(view_->IsRigLoading());
}

} // namespace
} // namespace morvane
