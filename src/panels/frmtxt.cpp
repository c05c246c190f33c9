/*
 * Builds the Text panel's widgets and keeps the script editor's colours in step with its two
 * palettes. The constructor places a font button, a font-name field and 16 text plus 16 back
 * colour boxes. Each box's click calls ChooseTextColour or ChooseBackColour with its index. That
 * call recolours the script editor, moves the border to that box alone and stores the index in
 * FontColorIndex or BackColorIndex. paintEvent draws a frame around the font-name field and two
 * separators over the base panel's painting.
 */
#include "panels/frmtxt.h"

#include "widgets/ClickableBox.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

namespace morvane {

namespace {

// Twip geometry of the palettes: eight columns per row and two rows per palette, so box index 9
// sits in column 9 % 8 = 1 at left 570 + 330 = 900, on row 9 / 8 = 1 (top 2220 for text colours,
// 3450 for back colours).
constexpr int BoxLeft = 570, BoxStep = 330, BoxWidth = 225, BoxHeight = 210;
constexpr int TextRows[] = {1845, 2220}, BackRows[] = {3090, 3450};
constexpr int ColourInset = 15, ColourWidth = 175, ColourHeight = 165;

// A colour box: its colour inside a frame; clicked as a picture box is. The thin border marks the
// chosen one.
class ColourBox : public ClickableBox {
public:
    ColourBox(QColor colour, QWidget* parent, std::function<void()> clicked)
        : ClickableBox(parent, std::move(clicked)), colour_(colour) {}
    void SetMarked(bool marked) {
        marked_ = marked;
        update();
    }
    bool Marked() const { return marked_; }

protected:
    // The colour fills a rectangle inset 15 twips from the box's edge, leaving a gap where the
    // border of the chosen box is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect inner = TwipsToPixels(QRect(ColourInset, ColourInset, ColourWidth, ColourHeight));
        painter.fillRect(inner, colour_);
        if (marked_) {
            painter.setPen(QColor(224, 224, 224));
            // Shrinking the rect by one pixel keeps the outline's right and bottom edges inside
            // the widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor colour_;
    bool marked_ = false;
};

} // namespace

QColor PaletteColour(int index) {
    static const QColor colours[PaletteSize] = {
        {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
        {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
        {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};
    // An index outside 0..PaletteSize - 1 gives a default-constructed, invalid QColor.
    return index >= 0 && index < PaletteSize ? colours[index] : QColor();
}

frmtxt::frmtxt(QTextEdit* script, std::function<void()> fontCommand, QWidget* parent)
    : CollapsiblePanel(PanelKind::Text, parent), script_(script), fontCommand_(std::move(fontCommand)) {
    image1_ = new PictureButton(QStringLiteral("font"), this);
    image1_->setObjectName(QStringLiteral("Image1"));
    Place(image1_, 435, 825, 885, 405);
    image1_->ShowPicture(QStringLiteral("font"), PictureLook::Normal);
    // The command runs only when one was given; an empty function makes the button do nothing.
    connect(image1_, &PictureButton::clicked, this, [this] {
        if (fontCommand_)
            fontCommand_();
    });
    connect(image1_, &PictureButton::hovered, this,
            [this] { image1_->ShowPicture(QStringLiteral("font"), PictureLook::Highlighted); });
    text1_ = new QLineEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setFrame(false);
    QFont font(QStringLiteral("Carlito"));
    font.setPointSize(12);
    text1_->setFont(font);
    QPalette palette = text1_->palette();
    palette.setColor(QPalette::Base, QColor(128, 128, 128));
    text1_->setPalette(palette);
    // The field sits 30 twips inside the frame that paintEvent draws at 1425, 840, 1965, 405.
    Place(text1_, 1455, 870, 1905, 345);
    AddCaption("Font Color", 540, 1485);
    AddCaption("Back Color", 540, 2715);
    for (int index = 0; index < PaletteSize; ++index) {
        const int left = BoxLeft + BoxStep * (index % 8);
        auto* text = new ColourBox(PaletteColour(index), this, [this, index] { ChooseTextColour(index); });
        text->setObjectName(QStringLiteral("Picture2_%1").arg(index));
        Place(text, left, TextRows[index / 8], BoxWidth, BoxHeight);
        textBoxes_[index] = text;
        auto* back = new ColourBox(PaletteColour(index), this, [this, index] { ChooseBackColour(index); });
        back->setObjectName(QStringLiteral("Picture4_%1").arg(index));
        Place(back, left, BackRows[index / 8], BoxWidth, BoxHeight);
        backBoxes_[index] = back;
    }
}

// The cast assumes box came from TextColourBox or BackColourBox; any other widget must not be
// passed.
bool frmtxt::IsMarked(const QWidget* box) const {
    return static_cast<const ColourBox*>(box)->Marked();
}

// index must lie in 0..15: it indexes textBoxes_ with no check. Without a script editor, only the
// marker and FontColorIndex change.
void frmtxt::ChooseTextColour(int index) {
    if (script_) {
        QPalette palette = script_->palette();
        palette.setColor(QPalette::Text, PaletteColour(index));
        script_->setPalette(palette);
    }
    // All marks are cleared before one is set, so exactly one box of this palette has a border
    // afterwards.
    for (QWidget* box : textBoxes_)
        static_cast<ColourBox*>(box)->SetMarked(false);
    static_cast<ColourBox*>(textBoxes_[index])->SetMarked(true);
    FontColorIndex = static_cast<std::int16_t>(index);
}

// The same steps as ChooseTextColour, for the editor's Base (background) colour, the back boxes
// and BackColorIndex.
void frmtxt::ChooseBackColour(int index) {
    if (script_) {
        QPalette palette = script_->palette();
        palette.setColor(QPalette::Base, PaletteColour(index));
        script_->setPalette(palette);
    }
    for (QWidget* box : backBoxes_)
        static_cast<ColourBox*>(box)->SetMarked(false);
    static_cast<ColourBox*>(backBoxes_[index])->SetMarked(true);
    BackColorIndex = static_cast<std::int16_t>(index);
}

void frmtxt::paintEvent(QPaintEvent* event) {
    // The base panel paints first, so the frame and separators are drawn on top of it.
    CollapsiblePanel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(192, 192, 192));
    painter.drawRect(TwipsToPixels(QRect(1425, 840, 1965, 405)).adjusted(0, 0, -1, -1));
    DrawSeparator(painter, 315, 3510, 1410, 1425);
    DrawSeparator(painter, 315, 3510, 2565, 2580);
}

} // namespace morvane
