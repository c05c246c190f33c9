/*
 * Builds the Title panel's two caption-and-field pairs below the shared title bar and recolours
 * the field backgrounds as focus moves. The panel filters its own fields' focus events. After the
 * base class has drawn the title bar, it paints a light grey frame around each field.
 */
#include "panels/frmTitle.h"

#include "widgets/TwipGeometry.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace morvane {

namespace {

const QColor FieldGrey(128, 128, 128);
const QColor FrameGrey(192, 192, 192);

// On a line edit, Base is the colour behind the typed text.
void SetFieldBackground(QLineEdit* field, const QColor& colour) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

} // namespace

frmTitle::frmTitle(QWidget* parent) : CollapsiblePanel(PanelKind::Title, parent) {
    AddCaption("Title", 540, 765);
    AddCaption("Description", 540, 1590);
    // Each field has no frame of its own, so the frame painted in paintEvent is its only border.
    auto field = [this](const char* name, int left, int top, int width, int height) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setFrame(false);
        QFont font(QStringLiteral("Carlito"));
        font.setPointSize(12);
        edit->setFont(font);
        Place(edit, left, top, width, height);
        SetFieldBackground(edit, FieldGrey);
        edit->installEventFilter(this);
        return edit;
    };
    text4_ = field("Text4", 540, 1110, 2690, 345);
    text3_ = field("Text3", 540, 1950, 2685, 390);
}

bool frmTitle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text4_ || watched == text3_) {
        if (event->type() == QEvent::FocusIn)
            SetFieldBackground(static_cast<QLineEdit*>(watched), Qt::white);
        else if (event->type() == QEvent::FocusOut)
            SetFieldBackground(static_cast<QLineEdit*>(watched), FieldGrey);
    }
    // Every event passes on; the filter only recolours and never swallows one.
    return CollapsiblePanel::eventFilter(watched, event);
}

void frmTitle::paintEvent(QPaintEvent* event) {
    CollapsiblePanel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(FrameGrey);
    // Each frame starts 30 twips left of and above its field. For example, the title field at 540,
    // 1110 gets a frame from 510, 1080 that is 2745 wide.
    painter.drawRect(TwipsToPixels(QRect(510, 1080, 2745, 405)).adjusted(0, 0, -1, -1));
    painter.drawRect(TwipsToPixels(QRect(510, 1920, 2745, 450)).adjusted(0, 0, -1, -1));
}

} // namespace morvane
