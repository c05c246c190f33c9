// The view draws only what changed: a frame equal to the one on screen is not drawn, a change of mouth or
// pose is redrawn inside its rectangle, anything else is drawn whole. What is presented must be the
// picture a whole redraw of the same state gives, pixel for pixel, however long the run of partial frames.
// Both are compared: the back buffer, and what the window shows on screen (a present may copy only the
// changed rectangle there). A grab of a window takes whatever is on top at its place on the screen, so this
// test runs alone (RUN_SERIAL).
#include "avatar_view/AvatarState.h"
#include "avatar_view/DirtyRegion.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "scene/CD3DFrame.h"
#include "support/GLTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <random>
#include <string>

namespace morvane {
namespace {

// The generated rig of the build: real mouths, brows, blinks and glances of different sizes and places.
const QString RigFolder = QStringLiteral(MORVANE_BINARY_DIR "/bin/media");

class PartialRedraw : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ResetAvatarState();
        ASSERT_TRUE(QFileInfo::exists(RigFolder + "/" + QString::fromUtf8(HeadFile.data())))
            << "the rig is built into " << RigFolder.toStdString();
        previous_ = QDir::currentPath();
        QDir::setCurrent(RigFolder);
        view_ = std::make_unique<frmspeech>();
        view_->resize(800, 600);
        ASSERT_TRUE(view_->CreateView());
        CameraZ = -14;
        view_->zoom_in();
        view_->RenderScene();
        view_->RenderScene();
    }
    void TearDown() override {
        view_.reset();
        QDir::setCurrent(previous_);
        ResetAvatarState();
        DeviceTest::TearDown();
    }

    struct Shown {
        QImage backBuffer;
        QImage window;
    };
    Shown Now() {
        ProcessEvents(30); // an expose or resize on its way is part of the state
        return {Device3D->ReadBackBuffer(),
                QGuiApplication::primaryScreen()->grabWindow(view_->View()->winId()).toImage()};
    }
    // The same state drawn whole.
    Shown Whole() {
        view_->ForgetPresentedPicture();
        view_->RenderScene();
        return Now();
    }
    // Every new mouth waits for the next frame to be drawn: after this one, what is enabled is what is shown.
    void Settle() { view_->RenderScene(); }

    QString previous_;
    std::unique_ptr<frmspeech> view_;
};

// Exact: both ways draw the same triangles with the same states, and a rectangle limit does not change
// how a pixel inside it is computed, so nothing may differ at all.
void ExpectSamePicture(const QImage& actual, const QImage& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y)) {
                if (differing++ == 0)
                    first = QPoint(x, y);
            }
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
}

TEST_F(PartialRedraw, ALongRunOfMouthsPosesACameraStepAndAResizeShowsWhatAWholeRedrawShows) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> viseme(0, 21), action(0, 9), chance(0, 1);
    const int before[] = {view_->FramesDrawnWhole(), view_->FramesDrawnInPart(), view_->FramesKept()};
    constexpr int Steps = 360;
    for (int step = 1; step <= Steps; ++step) {
        SCOPED_TRACE(step);
        if (step == 120) {
            view_->MoveLeft();
        } else if (step == 200) {
            view_->resize(640, 520);
            ProcessEvents(100);
        } else if (step == 280) {
            ToggleFillLight();
            view_->RenderScene();
        } else if (const int a = action(random); a < 7) {
            MouthClosed = chance(random) == 1;
            NextViseme = static_cast<float>(viseme(random));
            view_->decide_viseme();
        } else if (a < 9) {
            view_->MovementTick();
        } else {
            // A mouth set outside lip-sync (a panel's command), drawn by whatever frame comes next.
            CurrentMouth = std::string(MouthFrameTable[viseme(random)].code);
            view_->RenderScene();
        }
        if (step % 40 == 0 || step == Steps) {
            Settle();
            const Shown partial = Now();
            const Shown whole = Whole();
            ASSERT_FALSE(whole.window.isNull());
            ExpectSamePicture(partial.backBuffer, whole.backBuffer);
            ExpectSamePicture(partial.window, whole.window);
        }
    }
    // The run went through every kind of frame, partial ones most of all.
    EXPECT_GT(view_->FramesDrawnInPart() - before[1], Steps / 2);
    EXPECT_GT(view_->FramesKept() - before[2], Steps / 4);
    EXPECT_GT(view_->FramesDrawnWhole() - before[0], 3);
}

TEST_F(PartialRedraw, OnlyAChangeOfMouthOrPoseIsDrawnInPartAndAnUnchangedFrameNotAtAll) {
    int draws = 0;
    Device3D->SetDrawObserver([&](const DrawRecord&) { ++draws; });
    enum class Kind { Kept, Part, Whole };
    struct Case {
        std::string what;
        std::function<void()> action;
        Kind kind; // of the frame the action draws last
    };
    const Case cases[] = {
        {"nothing new", [] {}, Kind::Kept},
        {"a new mouth enabled", [] { CurrentMouth = "m3"; }, Kind::Kept}, // drawn by the next frame
        {"the new mouth drawn", [] {}, Kind::Part},
        {"a glance", [] { CurrentMouth = "ml"; }, Kind::Kept},
        {"the glance drawn", [] {}, Kind::Part},
        {"a camera step",
         [this] {
             CameraY += CameraStepSize;
             view_->zoom_in();
         },
         Kind::Whole},
        {"the second light", [] { ToggleFillLight(); }, Kind::Whole},
        {"the avatar turned", [this] { view_->AvatarRootFrame()->AddRotation(CombineBefore, 0, 1, 0, 0.1f); },
         Kind::Whole},
        {"the head hidden", [this] { view_->HeadFrameOf()->Enabled = false; }, Kind::Whole},
        {"the head back", [this] { view_->HeadFrameOf()->Enabled = true; }, Kind::Whole},
        {"the device lost and reset", [] { Device3D->SimulateDeviceLoss(); }, Kind::Whole},
        {"the picture forgotten", [this] { view_->ForgetPresentedPicture(); }, Kind::Whole},
        // A mouth reaching behind the eye has no rectangle on screen: a change to it is drawn whole.
        {"a hidden mouth moved behind the eye",
         [this] { view_->MouthFramesOf()[3]->SetMatrix(MatrixTranslation(0, 0, -40)); }, Kind::Whole},
        {"that mouth enabled", [] { CurrentMouth = "m3"; }, Kind::Kept},
        {"that mouth drawn", [] {}, Kind::Whole},
        {"and put back", [this] { view_->MouthFramesOf()[3]->SetMatrix(MatrixIdentity()); }, Kind::Whole},
        {"a mouth after all that", [] { CurrentMouth = "m21"; }, Kind::Kept},
        {"and drawn", [] {}, Kind::Part},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action();
        const int kept = view_->FramesKept(), part = view_->FramesDrawnInPart(),
                  whole = view_->FramesDrawnWhole(), frames = view_->FramesDrawn();
        draws = 0;
        view_->RenderScene();
        EXPECT_EQ(view_->FramesDrawn(), frames + 1) << "every call is a frame, drawn or not";
        EXPECT_EQ(view_->FramesKept() - kept, c.kind == Kind::Kept ? 1 : 0);
        EXPECT_EQ(view_->FramesDrawnInPart() - part, c.kind == Kind::Part ? 1 : 0);
        EXPECT_EQ(view_->FramesDrawnWhole() - whole, c.kind == Kind::Whole ? 1 : 0);
        if (c.kind == Kind::Kept) {
            EXPECT_EQ(draws, 0);
        }
        if (Device3D->TestCooperativeLevel() == d3d::D3D_OK)
            Device3D->SetDrawObserver([&](const DrawRecord&) { ++draws; });
    }
}

TEST_F(PartialRedraw, AMouthsRectangleHoldsEveryPixelItChangesAndLittleElse) {
    // Against the picture without any mouth, each mouth and pose changes pixels only inside its rectangle.
    CurrentMouth = "none";
    Settle();
    const QImage none = Whole().backBuffer;
    Matrix4 view, projection;
    Device3D->GetTransform(d3d::D3DTS_VIEW, view);
    Device3D->GetTransform(d3d::D3DTS_PROJECTION, projection);
    MeshBoxCache boxes;
    for (int i = 0; i < MouthFrameCount; ++i) {
        SCOPED_TRACE(MouthFrameTable[i].code);
        CurrentMouth = std::string(MouthFrameTable[i].code);
        Settle();
        const QImage with = Whole().backBuffer;
        const std::optional<QRect> rect =
            ScreenRectOfFrames(*view_->SceneRootFrame(), {view_->MouthFramesOf()[i].get()},
                               MatrixMultiply(view, projection), Device3D->GetViewport(), boxes);
        ASSERT_TRUE(rect.has_value());
        QRect changed;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != none.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        ASSERT_FALSE(changed.isEmpty()) << "the mouth shows";
        EXPECT_TRUE(rect->contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                             << changed.width() << "x" << changed.height();
        // A box around a mouth is bigger than the mouth, but a small part of the view still.
        EXPECT_LT(rect->width() * rect->height(), with.width() * with.height() / 4);
    }
}

} // namespace
} // namespace morvane
