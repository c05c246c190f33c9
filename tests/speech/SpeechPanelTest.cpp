// The Speech panel's Rate and Volume bars against a real voice: the 31 steps, presses on the step
// boundaries, the bound rules that compare with the thumb's place before the press, the buttons that do
// nothing, and every value read back from the voice. Presses arrive as mouse events on the bars.
#include "speech/frmaud.h"
#include "speech/frmsettings.h"
#include "support/GLTestSupport.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace morvane {
namespace {

class SpeechPanel : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        InstallMessageRecorder(log_);
        SavedRate = DefaultRate;
        SavedVolume = DefaultVolume;
        SpVoiceOptions options;
        options.audioOutputs = [] { return QList<QAudioDevice>{}; }; // the voice speaks without a sink
        settings_ = std::make_unique<frmsettings>(nullptr, options);
        ASSERT_TRUE(settings_->ld_set());
        ASSERT_NE(settings_->Voice(), nullptr);
        panel_ = std::make_unique<frmaud>(settings_.get(), nullptr);
        panel_->show();
        QTest::mouseClick(panel_->imgdec(), Qt::LeftButton);
        ASSERT_TRUE(panel_->IsExpanded());
    }
    int Rate() const { return settings_->Voice()->Rate(); }
    int Volume() const { return settings_->Voice()->Volume(); }

    std::shared_ptr<MessageLog> log_ = std::make_shared<MessageLog>();
    std::unique_ptr<frmsettings> settings_;
    std::unique_ptr<frmaud> panel_;
};

TEST_F(SpeechPanel, EachStepOfTheBarsGivesTheVoiceItsRateAndVolume) {
    const int volumes[31] = {0,  4,  7,  10, 13, 17, 21, 24, 27, 30, 34, 37, 41, 44, 47, 51,
                             54, 58, 61, 64, 67, 71, 75, 78, 82, 86, 89, 92, 95, 97, 100};
    for (int step = 0; step < 31; ++step) {
        const double x = 73 * step + 36;
        panel_->RatePress(Qt::LeftButton, x);
        panel_->VolumePress(Qt::LeftButton, x);
        EXPECT_EQ(Rate(), step - 20) << step;
        EXPECT_EQ(Volume(), volumes[step]) << step;
        EXPECT_EQ(panel_->RateThumbLeft(), x + 1140) << step;
        EXPECT_EQ(panel_->VolumeThumbLeft(), x + 1140) << step;
    }
}

TEST_F(SpeechPanel, BoundsCompareWithTheThumbBeforeThePress) {
    panel_->RatePress(Qt::LeftButton, 500);
    EXPECT_EQ(Rate(), -14);
    EXPECT_EQ(panel_->RateThumbLeft(), 1640);
    panel_->RatePress(Qt::LeftButton, 1500);
    EXPECT_EQ(panel_->RateThumbLeft(), 2640);
    const int before = Rate();
    panel_->RatePress(Qt::LeftButton, 300); // back left from a thumb right of 2130
    EXPECT_EQ(panel_->RateThumbLeft(), 2130);
    EXPECT_EQ(Rate(), before);
    panel_->RatePress(Qt::LeftButton, 300); // the previous x stayed 1500: this one is the real move
    EXPECT_EQ(Rate(), -16);
    EXPECT_EQ(panel_->RateThumbLeft(), 1440);

    panel_->VolumePress(Qt::LeftButton, 1500);
    panel_->VolumePress(Qt::LeftButton, 300);
    panel_->VolumePress(Qt::LeftButton, 300);
    EXPECT_EQ(Volume(), 13);
    EXPECT_EQ(Rate(), -16) << "a volume press never changes the rate";

    // A thumb left of the bar (as a settings file may leave it) is only put on the bar's edge.
    panel_->SetRateThumbLeft(1000);
    panel_->RatePress(Qt::LeftButton, 900);
    EXPECT_EQ(panel_->RateThumbLeft(), 1140);
    EXPECT_EQ(Rate(), -16);
    panel_->RatePress(Qt::LeftButton, 900);
    EXPECT_EQ(Rate(), -8);
}

TEST_F(SpeechPanel, PressesOnTheBarsAsAUserMakesThem) {
    PictureButton* rateBar = panel_->picbar1();
    QTest::mouseClick(rateBar, Qt::LeftButton, {}, QPoint(10, 3)); // 150 twips: step 2
    EXPECT_EQ(Rate(), -18);
    EXPECT_EQ(panel_->RateThumbLeft(), 1140 + 150);
    EXPECT_EQ(TwipsGeometry(panel_->RateThumb()).left(), 1290);
    QTest::mouseClick(rateBar, Qt::LeftButton, {}, QPoint(73, 3)); // 1095 twips: a step boundary
    EXPECT_EQ(Rate(), -18) << "the value stays";
    EXPECT_EQ(panel_->RateThumbLeft(), 1140 + 1095) << "the thumb moves";
    QTest::mouseClick(rateBar, Qt::RightButton, {}, QPoint(100, 3));
    EXPECT_EQ(Rate(), -18);
    EXPECT_EQ(panel_->RateThumbLeft(), 2235);
    QTest::mouseClick(rateBar, Qt::LeftButton, {}, QPoint(73, 3)); // the same x again: nothing
    EXPECT_EQ(panel_->RateThumbLeft(), 2235);

    QTest::mouseClick(panel_->picslide2(), Qt::LeftButton, {}, QPoint(40, 3)); // 600 twips: step 8
    EXPECT_EQ(Volume(), 27);
    EXPECT_EQ(Rate(), -18);
}

TEST_F(SpeechPanel, TheBarsLightUpUnderThePointerAndGrowWithTheirPicture) {
    PictureButton* rateBar = panel_->picbar1();
    EXPECT_EQ(TwipsGeometry(rateBar), QRect(1140, 1020, 2175, 90));
    QTest::mouseMove(rateBar);
    EXPECT_TRUE(panel_->IsBarHovered());
    EXPECT_EQ(rateBar->Look(), PictureLook::Highlighted);
    EXPECT_EQ(TwipsGeometry(rateBar), QRect(1140, 1020, 2205, 120));
    QTest::mouseMove(panel_.get(), QPoint(panel_->width() - 5, panel_->height() - 5));
    EXPECT_FALSE(panel_->IsBarHovered());
    EXPECT_EQ(rateBar->Look(), PictureLook::Normal);
    EXPECT_EQ(TwipsGeometry(rateBar), QRect(1140, 1020, 2175, 90));
}

} // namespace
} // namespace morvane
