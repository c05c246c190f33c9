/*
 * Builds the title bar that every side panel shares and switches it between the two states that
 * GeometryOf gives for the panel's kind. The arrow button's picture name is the only record of the
 * state. IsExpanded, imgdec_Click and the hover code all read it, and the four arrow names encode
 * both expanded or collapsed and hovered or not. A click swaps the picture, applies the row's
 * sizes, calls StateChanged for the subclass, then emits toggled. Positions stay in twips until a
 * control is placed or painted.
 */
#include "panels/CollapsiblePanel.h"

#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace morvane {

namespace {

// These title-bar and frame positions in twips are the same for every panel kind; only the widths
// and the arrow's left edge come from the geometry row.
constexpr int TitleLeft = 705, TitleTop = 120, TitleHeight = 330;
constexpr int ArrowTop = 165, ArrowWidth = 150, ArrowHeight = 240;
constexpr int ShapeLeft = 315, ShapeTop = 540;
constexpr int LeftStripWidth = 105;
constexpr double TitlePointSize = 14.25;

// These names drive every state test below, so they must match the names the picture button is
// shown with.
const QString ArrowRight = QStringLiteral("arrow_right");
const QString ArrowRightWhite = QStringLiteral("arrow_right_white");
const QString ArrowDown = QStringLiteral("arrow_down");
const QString ArrowDownWhite = QStringLiteral("arrow_down_white");

void SetTextColour(QLabel* label, int level) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(level, level, level));
    label->setPalette(palette);
}

int Px(int twips) {
    return TwipsToPixels(twips);
}

// Forwards the pointer moving over a title-bar control to the panel.
class TitleLabel : public QLabel {
public:
    TitleLabel(const QString& text, QWidget* parent, std::function<void()> hovered)
        : QLabel(text, parent), hovered_(std::move(hovered)) {
        // Mouse tracking delivers moves with no button held. Accepting them keeps them away from
        // the panel's own mouseMoveEvent.
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        hovered_();
        event->accept();
    }

private:
    std::function<void()> hovered_;
};

} // namespace

CollapsiblePanel::CollapsiblePanel(PanelKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    const PanelGeometry& geometry = GeometryOf(kind);
    setObjectName(QString::fromUtf8(geometry.windowName));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window,
                     QColor(PanelBackgroundLevel, PanelBackgroundLevel, PanelBackgroundLevel));
    setPalette(palette);
    SetTwipsGeometry(this, QRect(0, 0, PanelWidth, geometry.initialHeight));

    // The title and the arrow both report hovering to HoverOn, so the pointer over either one
    // lights both.
    lbltitle_ = new TitleLabel(QString::fromUtf8(geometry.title), this, [this] { HoverOn(); });
    lbltitle_->setObjectName(QStringLiteral("lbltitle"));
    QFont font(QStringLiteral("Carlito"));
    font.setPointSizeF(TitlePointSize);
    lbltitle_->setFont(font);
    Place(lbltitle_, TitleLeft, TitleTop, geometry.titleWidth, TitleHeight);
    SetTextColour(lbltitle_, PanelGreyLevel);

    imgdec_ = new PictureButton(ArrowRight, this);
    imgdec_->setObjectName(QStringLiteral("imgdec"));
    Place(imgdec_, geometry.arrowLeft, ArrowTop, ArrowWidth, ArrowHeight);
    imgdec_->ShowPicture(ArrowRight, PictureLook::Normal);
    connect(imgdec_, &PictureButton::clicked, this, &CollapsiblePanel::imgdec_Click);
    connect(imgdec_, &PictureButton::hovered, this, &CollapsiblePanel::HoverOn);

    // Until the first toggle, the frame uses the design height (80 or 75 twips) together with the
    // collapsed lines and the row's initial height. The arrow starts pointing right, so the first
    // click expands.
    shapeHeight_ = geometry.designShapeHeight;
    bottom_ = geometry.collapsed.bottom;
    right_ = geometry.collapsed.right;
}

void CollapsiblePanel::Place(QWidget* control, int left, int top, int width, int height) {
    SetTwipsGeometry(control, QRect(left, top, width, height));
}

QLabel* CollapsiblePanel::AddCaption(const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    QFont font(QStringLiteral("Carlito"));
    font.setPointSize(12);
    label->setFont(font);
    SetTextColour(label, PanelGreyLevel);
    label->adjustSize();
    label->move(TwipsToPixels(left), TwipsToPixels(top));
    return label;
}

bool CollapsiblePanel::IsExpanded() const {
    // The white arrows count too, so hovering never changes the answer.
    return imgdec_->PictureName() == ArrowDown || imgdec_->PictureName() == ArrowDownWhite;
}

void CollapsiblePanel::imgdec_Click() {
    const PanelGeometry& geometry = GeometryOf(kind_);
    const QString& shown = imgdec_->PictureName();
    if (shown == ArrowRight || shown == ArrowRightWhite) {
        imgdec_->ShowPicture(ArrowDown, PictureLook::Normal);
        // ApplyState tells the two states apart by address, so it must get a reference into the
        // geometry row itself, not a copy.
        ApplyState(geometry.expanded);
        StateChanged(true);
    } else if (shown == ArrowDown || shown == ArrowDownWhite) {
        imgdec_->ShowPicture(ArrowRight, PictureLook::Normal);
        ApplyState(geometry.collapsed);
        StateChanged(false);
    } else {
        // An arrow showing any other name leaves the panel unchanged and toggled is not emitted.
        return;
    }
    // Emitted last, so the layout already sees the new height.
    emit toggled();
}

void CollapsiblePanel::ApplyState(const PanelState& state) {
    // The arrow is square in pictures of its own orientation: down is wider than high.
    const PanelGeometry& geometry = GeometryOf(kind_);
    // The down arrow swaps width and height to 240 by 150 and moves down by (240 - 150) / 2 = 45.
    // Its top becomes 210 twips, which keeps it centred where the right arrow sat.
    if (&state == &geometry.expanded)
        Place(imgdec_, geometry.arrowLeft, ArrowTop + (ArrowHeight - ArrowWidth) / 2, ArrowHeight,
              ArrowWidth);
    else
        Place(imgdec_, geometry.arrowLeft, ArrowTop, ArrowWidth, ArrowHeight);
    shapeHeight_ = state.shapeHeight;
    // The title turns grey even if the pointer still rests on it; the caller has already set the
    // arrow to its grey picture.
    SetTextColour(lbltitle_, PanelGreyLevel);
    SetTwipsHeight(this, state.height);
    bottom_ = state.bottom;
    right_ = state.right;
    update();
}

// Turns the title white and swaps a grey arrow for its white twin; an arrow that is already white
// stays as it is.
void CollapsiblePanel::HoverOn() {
    SetTextColour(lbltitle_, 255);
    const QString& shown = imgdec_->PictureName();
    if (shown == ArrowRight)
        imgdec_->ShowPicture(ArrowRightWhite, PictureLook::Normal);
    else if (shown == ArrowDown)
        imgdec_->ShowPicture(ArrowDownWhite, PictureLook::Normal);
}

// Only a white arrow marks a hovered title bar, so the title is greyed back only in those two
// cases.
void CollapsiblePanel::HoverOff() {
    const QString& shown = imgdec_->PictureName();
    if (shown == ArrowRightWhite) {
        imgdec_->ShowPicture(ArrowRight, PictureLook::Normal);
        SetTextColour(lbltitle_, PanelGreyLevel);
    } else if (shown == ArrowDownWhite) {
        imgdec_->ShowPicture(ArrowDown, PictureLook::Normal);
        SetTextColour(lbltitle_, PanelGreyLevel);
    }
}

void CollapsiblePanel::mouseMoveEvent(QMouseEvent* event) {
    // Moves a control passes on are not over the background.
    if (!childAt(event->position().toPoint())) {
        // HoverOff runs before the subclass reaction, so the title bar is reset first.
        HoverOff();
        BackgroundHovered();
    }
    event->accept();
}

void CollapsiblePanel::DrawSeparator(QPainter& painter, int x1, int x2, int blackY, int greyY) const {
    painter.setPen(Qt::black);
    painter.drawLine(Px(x1), Px(blackY), Px(x2), Px(blackY));
    painter.setPen(QColor(PanelGreyLevel, PanelGreyLevel, PanelGreyLevel));
    painter.drawLine(Px(x1), Px(greyY), Px(x2), Px(greyY));
}

void CollapsiblePanel::paintEvent(QPaintEvent*) {
    const PanelGeometry& geometry = GeometryOf(kind_);
    QPainter painter(this);
    const QColor grey(PanelGreyLevel, PanelGreyLevel, PanelGreyLevel);
    // The black strip down the left edge, with a grey line at its right border.
    painter.fillRect(0, 0, Px(LeftStripWidth), height(), Qt::black);
    painter.setPen(grey);
    painter.drawLine(Px(LeftStripWidth), 0, Px(LeftStripWidth), height());
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // One pixel comes off the width and the height so the outline's right and bottom edges stay
    // inside the shape's size. shapeHeight_ follows the current state.
    painter.drawRect(Px(ShapeLeft), Px(ShapeTop), Px(geometry.shapeWidth) - 1, Px(shapeHeight_) - 1);
    painter.setPen(grey);
    // These are the grey bottom and right frame lines of the current state.
    painter.drawLine(Px(bottom_.x1), Px(bottom_.y), Px(bottom_.x2), Px(bottom_.y));
    painter.drawLine(Px(right_.x), Px(right_.y1), Px(right_.x), Px(right_.y2));
}

} // namespace morvane
