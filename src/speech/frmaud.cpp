/*
 * Builds the Speech panel's two bars. Each bar is a PressBar that reports the button and the
 * press's x in twips. Press turns x into a step, sets the matching slider in frmsettings, moves
 * the thumb to x plus BarLeft, then calls that slider's handler. Hovering a bar enlarges it and
 * sets barHover_, and BackgroundHovered sets both bars back to normal. Each bar's lastX holds its
 * previous press, which decides the clamping direction.
 */
#include "speech/frmaud.h"

#include "speech/frmsettings.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <cmath>

namespace morvane {

namespace {

constexpr int CaptionLeft = 420, RateCaptionTop = 930, VolumeCaptionTop = 1815;
constexpr int RateBarTop = 1020, VolumeBarTop = 1905;
constexpr int RateThumbTop = 945, VolumeThumbTop = 1845;
constexpr int ThumbStartLeft = 1170, ThumbWidth = 45, ThumbHeight = 240;
// A bar is as large as the picture it shows: the highlighted one is a little larger, its corner fixed.
constexpr int BarWidth = 2175, BarHeight = 90, HighlightedBarWidth = 2205, HighlightedBarHeight = 120;
constexpr double CaptionPointSize = 9.75;
const QString BarPicture = QStringLiteral("speech_bar");
const QString ThumbPicture = QStringLiteral("speech_thumb");

// Reports the button and the press's x in twips from its left edge.
class PressBar : public PictureButton {
public:
    PressBar(QWidget* parent, std::function<void(Qt::MouseButton, double)> pressed)
        : PictureButton(BarPicture, parent), pressed_(std::move(pressed)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The pixel x is rounded and then turned into twips, measured from the bar's left edge.
        pressed_(event->button(), PixelsToTwips(qRound(event->position().x())));
        event->accept();
    }

private:
    std::function<void(Qt::MouseButton, double)> pressed_;
};

// The step whose open interval holds x, or -1 on a step boundary or off the bar.
int StepAt(double x) {
    // Examples with StepWidth 73: x 100 gives step 1; x 146 is a boundary, giving -1; x 2270 gives
    // 31, past the last step, so -1; x 0 or less gives -1.
    if (x <= 0 || std::fmod(x, frmaud::StepWidth) == 0)
        return -1;
    const int step = static_cast<int>(x / frmaud::StepWidth);
    return step < frmaud::StepCount ? step : -1;
}

} // namespace

frmaud::frmaud(frmsettings* settings, QWidget* parent)
    : CollapsiblePanel(PanelKind::Speech, parent), settings_(settings) {
    QFont font(QStringLiteral("Carlito"));
    font.setPointSizeF(CaptionPointSize);
    // Places each caption at a fixed twip position, sized to its text.
    auto caption = [&](const char* name, const char* text, int top) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(QString::fromUtf8(name));
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: rgb(192, 192, 192);"));
        label->adjustSize();
        label->move(TwipsToPixels(CaptionLeft), TwipsToPixels(top));
    };
    caption("Label3_1", "Rate", RateCaptionTop);
    caption("Label3_0", "Volume", VolumeCaptionTop);
    rate_ = CreateBar("picbar1", "Picture2", RateBarTop, RateThumbTop, true);
    volume_ = CreateBar("picslide2", "Picture1", VolumeBarTop, VolumeThumbTop, false);
}

frmaud::Bar frmaud::CreateBar(const char* barName, const char* thumbName, int barTop, int thumbTop,
                              bool rate) {
    Bar bar;
    bar.top = barTop;
    // One handler shape serves both bars; rate picks which public press method receives the press.
    auto* strip = new PressBar(this, [this, rate](Qt::MouseButton button, double x) {
        if (rate)
            RatePress(button, x);
        else
            VolumePress(button, x);
    });
    strip->setObjectName(QString::fromUtf8(barName));
    strip->setCursor(Qt::PointingHandCursor);
    bar.bar = strip;
    auto* thumb = new PictureButton(ThumbPicture, this);
    thumb->setObjectName(QString::fromUtf8(thumbName));
    thumb->setCursor(Qt::ArrowCursor);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents); // a press on the thumb lands on the bar
    Place(thumb, ThumbStartLeft, thumbTop, ThumbWidth, ThumbHeight);
    thumb->ShowPicture(ThumbPicture, PictureLook::Normal);
    bar.thumb = thumb;
    bar.thumbLeft = ThumbStartLeft;
    ShowBarLook(bar, false);
    // Points at the member, not the local bar, because the returned copy is stored in rate_ or
    // volume_, and the hover lambda runs later against that member.
    Bar* target = rate ? &rate_ : &volume_;
    connect(strip, &PictureButton::hovered, this, [this, target] {
        ShowBarLook(*target, true);
        barHover_ = true;
    });
    return bar;
}

void frmaud::ShowBarLook(Bar& bar, bool highlighted) {
    // The highlighted bar is larger, with its left and top unchanged.
    Place(bar.bar, BarLeft, bar.top, highlighted ? HighlightedBarWidth : BarWidth,
          highlighted ? HighlightedBarHeight : BarHeight);
    bar.bar->ShowPicture(BarPicture, highlighted ? PictureLook::Highlighted : PictureLook::Normal);
    // Raising the thumb again keeps it drawn over the bar after the bar has been resized.
    bar.thumb->raise();
}

void frmaud::PlaceThumb(Bar& bar, double left) {
    bar.thumbLeft = left;
    SetTwipsLeft(bar.thumb, qRound(left));
}

void frmaud::SetRateThumbLeft(double left) {
    PlaceThumb(rate_, left);
}

void frmaud::SetVolumeThumbLeft(double left) {
    PlaceThumb(volume_, left);
}

void frmaud::RatePress(Qt::MouseButton button, double x) {
    Press(rate_, button, x, true);
}

void frmaud::VolumePress(Qt::MouseButton button, double x) {
    Press(volume_, button, x, false);
}

void frmaud::Press(Bar& bar, Qt::MouseButton button, double x, bool rate) {
    if (button != Qt::LeftButton)
        return;
    auto set = [&] {
        // A press on a step boundary or outside the steps leaves the slider unchanged, but still
        // moves the thumb and calls the handler.
        if (const int step = StepAt(x); step >= 0) {
            // Rate example: step 5 gives 5 - 20 = -15, and step 20 gives 0. On the volume bar,
            // step 5 gives VolumeSteps[5], which is 17.
            if (rate)
                settings_->RateSldr()->setValue(RateOfStep(step));
            else
                settings_->VolumeSldr()->setValue(VolumeSteps[step]);
        }
        // Example: a press at x 100 puts the thumb's left at 1240 twips.
        PlaceThumb(bar, x + BarLeft);
        if (rate)
            settings_->RateSldr_Click();
        else
            settings_->VolumeSldr_Scroll();
    };
    // The direction comes from comparing with this bar's previous press. Moving right with the
    // thumb left of BarLeft only snaps the thumb to BarLeft. Moving left with the thumb beyond
    // ThumbRightBound only snaps it to ThumbRightBound. Neither sets a value.
    if (x > bar.lastX) {
        if (bar.thumbLeft < BarLeft) {
            PlaceThumb(bar, BarLeft);
            // Returns before lastX is updated, so the next press is still compared with the
            // earlier one.
            return;
        }
        set();
    } else if (bar.lastX > x) {
        if (bar.thumbLeft > ThumbRightBound) {
            PlaceThumb(bar, ThumbRightBound);
            return;
        }
        set();
    }
    // lastX starts at 0, so the first press at any positive x counts as moving right.
    bar.lastX = x;
}

void frmaud::BackgroundHovered() {
    // Does nothing unless a bar has been highlighted since the last reset.
    if (!barHover_)
        return;
    ShowBarLook(rate_, false);
    ShowBarLook(volume_, false);
    barHover_ = false;
}

void frmaud::paintEvent(QPaintEvent* event) {
    CollapsiblePanel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // Draws a black line with a grey one just below it, over the panel's own painting.
    painter.drawLine(TwipsToPixels(315), TwipsToPixels(1395), TwipsToPixels(3510), TwipsToPixels(1395));
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(TwipsToPixels(315), TwipsToPixels(1410), TwipsToPixels(3495), TwipsToPixels(1410));
}

} // namespace morvane
