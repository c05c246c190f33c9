// The export decides each frame's mouth with a model of the avatar view's rules. Driven with the same
// visemes and movement ticks, the real view and the model choose the same mouth, enable the same frame,
// draw as often, and the view's picture is the one the model says is on screen.
#include "avatar_view/AvatarState.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DInit.h"
#include "export/ViewMouthModel.h"
#include "scene/CD3DFrame.h"
#include "support/GLTestSupport.h"
#include "support/TestRig.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <random>

namespace morvane {
namespace {

class ViewRules : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ResetAvatarState();
        ASSERT_TRUE(media_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(media_.path());
        WriteRig(media_.path());
    }
    void TearDown() override {
        view_.reset();
        QDir::setCurrent(previous_);
        ResetAvatarState();
        DeviceTest::TearDown();
    }

    QTemporaryDir media_;
    QString previous_;
    std::unique_ptr<frmspeech> view_;
};

std::string EnabledMouth(const frmspeech& view) {
    std::string enabled;
    for (int i = 0; i < MouthFrameCount; ++i)
        if (view.MouthFramesOf()[i]->Enabled)
            enabled += std::string(MouthFrameTable[i].code);
    return enabled;
}

TEST_F(ViewRules, TheModelFollowsTheViewThroughVisemesAndMovements) {
    for (const bool mouthClosed : {false, true}) {
        SCOPED_TRACE(mouthClosed ? "Mouth Closed" : "mouth left open in pauses");
        ResetAvatarState();
        view_ = std::make_unique<frmspeech>();
        // Not on screen, as morvane-render draws it: the window system's own redraws (an expose when the
        // machine is busy) are no rule of the view's and would draw frames the model knows nothing of.
        view_->setAttribute(Qt::WA_DontShowOnScreen);
        view_->resize(160, 120);
        ASSERT_TRUE(view_->CreateView());
        CameraZ = -14;
        view_->zoom_in();
        MouthClosed = mouthClosed;

        std::map<std::string, QImage> pictures;
        for (const MouthFrameEntry& entry : MouthFrameTable) {
            CurrentMouth = std::string(entry.code);
            view_->RenderScene();
            view_->RenderScene();
            pictures[CurrentMouth] = Device3D->ReadBackBuffer();
        }
        CurrentMouth = "mo";
        view_->RenderScene();
        view_->RenderScene();

        ViewMouthModel model(mouthClosed);
        // Repeats, silences, the two mouths that do not become the last viseme, and movements between them.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> id(0, 21), kind(0, 9);
        int previousId = 0;
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            const int drawsBefore = view_->FramesDrawn();
            const int modelDrawsBefore = model.Draws();
            const int choice = kind(random);
            if (choice == 0) {
                view_->MovementTick();
                const int draw = model.NextMovementDraw();
                EXPECT_EQ(view_->LastMovementDraw(), draw);
                model.MovementTick(draw);
            } else {
                const int next = choice <= 2   ? previousId
                                 : choice == 3 ? (random() % 2 ? 5 : 12)
                                               : id(random);
                previousId = next;
                NextViseme = static_cast<float>(next);
                view_->decide_viseme();
                model.Viseme(next);
            }
            ASSERT_EQ(CurrentMouth, model.Current());
            ASSERT_EQ(EnabledMouth(*view_), model.Enabled());
            ASSERT_EQ(view_->FramesDrawn() - drawsBefore, model.Draws() - modelDrawsBefore);
            ASSERT_EQ(Device3D->ReadBackBuffer(), pictures.at(model.Shown())) << model.Shown();
        }
        view_.reset();
    }
}

} // namespace
} // namespace morvane
