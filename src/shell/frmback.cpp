/*
 * Builds the mode bar. The constructor creates one ModeCaption per entry of Modes() and stores it
 * in labels_ at the same index. Hovering a label turns every label grey, turns the hovered one
 * white, then gives the current mode's label its highlight again through kp_mode. A click on a
 * label hands its mode string to modeClicked_. A hover over any of the three picture buttons
 * highlights it and sets hover_, and a later move over the bar's bare background sets all three
 * back to normal.
 */
#include "shell/frmback.h"

#include "shell/Modes.h"
#include "shell/ShellState.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace morvane {

namespace {

// All places and sizes here are in twips, turned into pixels by SetTwipsGeometry and
// TwipsToPixels.
constexpr int LabelTop = 555;
constexpr double LabelPointSize = 15.75;
const QColor LabelGrey(128, 128, 128);
const QColor LabelHover(255, 255, 255);
const QColor BarColour(64, 64, 64);
// Vertical separators run between the labels from SeparatorTop to SeparatorBottom; RuleYs are
// full-width horizontal lines.
constexpr int SeparatorXs[] = {1275, 2280, 3405};
constexpr int SeparatorTop = 600, SeparatorBottom = 960;
constexpr int RuleYs[] = {540, 1260};
constexpr int ButtonTop = 90, ButtonWidth = 885, ButtonHeight = 405;

struct ButtonPlace {
    const char* name;
    const char* picture;
    int left;
};
// Same order as targets in the constructor: entry 0 becomes pic2_, entry 1 pic1_ and entry 2
// picture1_.
constexpr ButtonPlace Buttons[] = {
    {"Pic2", "new", 45}, {"pic1", "presenter", 990}, {"Picture1", "voice", 1935}};

// A mode label: reports the pointer moving over it and a click on it.
class ModeCaption : public QLabel {
public:
    ModeCaption(const QString& text, QWidget* parent, std::function<void()> hovered,
                std::function<void()> clicked)
        : QLabel(text, parent), hovered_(std::move(hovered)), clicked_(std::move(clicked)) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Runs on every move inside the label, because mouse tracking is on, so the colours are set
    // again on each move.
    void mouseMoveEvent(QMouseEvent* event) override {
        hovered_();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click counts only when the left button is released inside the label, so pressing and
        // then leaving the label cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            clicked_();
    }

private:
    std::function<void()> hovered_;
    std::function<void()> clicked_;
};

} // namespace

frmback::frmback(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmback"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BarColour);
    setPalette(palette);
    SetTwipsGeometry(this, QRect(0, 0, DesignWidth, DesignHeight));

    QFont font(QStringLiteral("Carlito"));
    font.setPointSizeF(LabelPointSize);
    // labels_ has four slots, so Modes() must not hold more than four entries.
    for (std::size_t index = 0; index < Modes().size(); ++index) {
        const StudioMode& info = Modes()[index];
        // The click lambda captures its own copy of the mode rather than the Modes() entry.
        const std::string mode(info.mode);
        // The hover lambda looks the label up by index when it runs, since labels_[index] is only
        // filled after construction.
        auto* label = new ModeCaption(
            QString::fromUtf8(info.caption), this, [this, index] { LabelHovered(labels_[index]); },
            [this, mode] {
                if (modeClicked_)
                    modeClicked_(mode);
            });
        label->setObjectName(QString::fromUtf8(info.labelName));
        label->setFont(font);
        // adjustSize fits the label to its text in pixels; that size goes back to twips, so the
        // label's width follows the font.
        label->adjustSize();
        SetTwipsGeometry(label, QRect(info.labelLeft, LabelTop, PixelsToTwips(label->width()),
                                      PixelsToTwips(label->height())));
        SetColour(label, LabelGrey);
        labels_[index] = label;
    }
    // Runs after every label is grey, so the current mode's label starts out highlighted.
    kp_mode();

    PictureButton** targets[] = {&pic2_, &pic1_, &picture1_};
    for (std::size_t index = 0; index < std::size(Buttons); ++index) {
        const ButtonPlace& place = Buttons[index];
        auto* button = new PictureButton(QString::fromUtf8(place.picture), this);
        button->setObjectName(QString::fromUtf8(place.name));
        SetTwipsGeometry(button, QRect(place.left, ButtonTop, ButtonWidth, ButtonHeight));
        button->ShowPicture(QString::fromUtf8(place.picture), PictureLook::Normal);
        // hover_ records that a button was highlighted, so mouseMoveEvent knows to restore the
        // buttons.
        connect(button, &PictureButton::hovered, this, [this, button] {
            button->ShowPicture(button->PictureName(), PictureLook::Highlighted);
            hover_ = true;
        });
        *targets[index] = button;
    }
    // Only the first button has a command.
    pic1_->setCursor(Qt::ArrowCursor);
    picture1_->setCursor(Qt::ArrowCursor);
    // New runs only when a callback has been set; the other two buttons get no click handler.
    connect(pic2_, &PictureButton::clicked, this, [this] {
        if (newClicked_)
            newClicked_();
    });
}

void frmback::SetColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Linear search. An unknown mode gives nullptr, which SetLabelColour ignores and LabelColour turns
// into an invalid QColor.
QLabel* frmback::ModeLabel(std::string_view mode) const {
    for (std::size_t index = 0; index < Modes().size(); ++index)
        if (Modes()[index].mode == mode)
            return labels_[index];
    return nullptr;
}

QColor frmback::LabelColour(std::string_view mode) const {
    const QLabel* label = ModeLabel(mode);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

void frmback::SetLabelColour(std::string_view mode, const QColor& colour) {
    if (QLabel* label = ModeLabel(mode))
        SetColour(label, colour);
}

void frmback::kp_mode() {
    // When CurrentMode matches no mode, no label changes.
    if (const StudioMode* info = FindMode(CurrentMode))
        SetColour(ModeLabel(info->mode), info->highlight);
}

void frmback::LabelHovered(QLabel* hovered) {
    // The current mode's highlight is set last, so it wins even when that label is under the
    // pointer.
    for (QLabel* label : labels_)
        SetColour(label, label == hovered ? LabelHover : LabelGrey);
    kp_mode();
}

void frmback::mouseMoveEvent(QMouseEvent* event) {
    // childAt is null only over the bar's own background. The buttons are restored once after a
    // hover, then hover_ is cleared.
    if (hover_ && !childAt(event->position().toPoint())) {
        for (PictureButton* button : {pic2_, pic1_, picture1_})
            button->ShowPicture(button->PictureName(), PictureLook::Normal);
        hover_ = false;
    }
    event->accept();
}

void frmback::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(LabelGrey);
    // Twip places are turned into pixels on each paint, so the lines follow the current
    // conversion.
    for (int x : SeparatorXs)
        painter.drawLine(TwipsToPixels(x), TwipsToPixels(SeparatorTop), TwipsToPixels(x),
                         TwipsToPixels(SeparatorBottom));
    for (int y : RuleYs)
        painter.drawLine(0, TwipsToPixels(y), width(), TwipsToPixels(y));
}

} // namespace morvane
