/*
 * Builds the script window: a length-limited, non-wrapping text box under a row of picture buttons
 * laid out from one table. The Start, Pause and Stop buttons store the script in SpeechText and
 * call the speech commands handed in at construction. Around Start and Stop, a small busy mark is
 * shown until pending events have been handled. The clipboard buttons work on the text box's
 * selection. The alignment buttons set the whole document's alignment and show which one is in
 * force. On each resize, the text box's width follows the window's.
 */
#include "speech/frmtalk.h"

#include "widgets/DarkBackground.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTextEdit>

namespace morvane {

namespace {

// The window and text box places are in twips and are converted by TwipsToPixels.
constexpr int DesignedWidth = 9885, DesignedHeight = 9330;
constexpr int TextLeft = 45, TextTop = 630, TextWidth = 9795, TextHeight = 8655, TextWidthMargin = 60;

struct ButtonPlace {
    const char* name;
    const char* picture;
    int left, top, width, height;
};

// The object names here are what the constructor later passes to Button. Renaming an entry without
// updating those lookups leaves a null button.
constexpr ButtonPlace Buttons[] = {
    {"pic_cut", "cut", 90, 90, 540, 405},
    {"Pic_copy", "copy", 675, 90, 540, 405},
    {"Pic_paste", "paste", 1260, 90, 540, 405},
    {"Image3", "stop", 1935, 90, 885, 405},
    {"Image2", "pause", 2880, 90, 885, 405},
    {"Image1", "start", 3870, 90, 885, 405},
    {"pic_left", "align_left", 4995, 90, 885, 405},
    {"pic_middle", "align_center", 5985, 90, 885, 405},
    {"pic_right", "align_right", 6975, 90, 885, 405},
};

} // namespace

frmtalk::frmtalk(SpeechCommands commands, QWidget* parent) : QWidget(parent), commands_(std::move(commands)) {
    setWindowTitle(QStringLiteral("Speech"));
    UseDarkBackground(*this);
    resize(TwipsToPixels(DesignedWidth), TwipsToPixels(DesignedHeight));

    text1_ = new LimitedTextEdit(MaxScriptLength, this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setLineWrapMode(QTextEdit::NoWrap);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setFont(QFont(QStringLiteral("Liberation Sans"), 8)); // the metric twin of Arial
    text1_->setGeometry(TwipsToPixels(TwipRect{TextLeft, TextTop, TextWidth, TextHeight}));

    // Every button starts with its Normal picture. The left-alignment button is then switched to
    // Selected to match the initial alignment_.
    for (const ButtonPlace& place : Buttons) {
        auto* button = new PictureButton(QString::fromUtf8(place.picture), this);
        button->setObjectName(QString::fromUtf8(place.name));
        button->setGeometry(TwipsToPixels(TwipRect{place.left, place.top, place.width, place.height}));
        button->ShowPicture(QString::fromUtf8(place.picture), PictureLook::Normal);
    }
    picLeft_ = Button(QStringLiteral("pic_left"));
    picMiddle_ = Button(QStringLiteral("pic_middle"));
    picRight_ = Button(QStringLiteral("pic_right"));
    picLeft_->ShowPicture(QStringLiteral("align_left"), PictureLook::Selected);
    connect(Button(QStringLiteral("pic_cut")), &PictureButton::clicked, this, &frmtalk::CutClicked);
    connect(Button(QStringLiteral("Pic_copy")), &PictureButton::clicked, this, &frmtalk::CopyClicked);
    connect(Button(QStringLiteral("Pic_paste")), &PictureButton::clicked, this, &frmtalk::PasteClicked);
    connect(Button(QStringLiteral("Image3")), &PictureButton::clicked, this, &frmtalk::StopClicked);
    connect(Button(QStringLiteral("Image2")), &PictureButton::clicked, this, &frmtalk::PauseClicked);
    connect(Button(QStringLiteral("Image1")), &PictureButton::clicked, this, &frmtalk::StartClicked);
    connect(picLeft_, &PictureButton::clicked, this, [this] { Align(AlignLeft); });
    connect(picMiddle_, &PictureButton::clicked, this, [this] { Align(AlignCentre); });
    connect(picRight_, &PictureButton::clicked, this, [this] { Align(AlignRight); });

    picture8_ = new QLabel(this);
    picture8_->setObjectName(QStringLiteral("Picture8"));
    picture8_->setGeometry(TwipsToPixels(TwipRect{4230, 225, 105, 165}));
    picture8_->setStyleSheet(QStringLiteral("background: black;"));
    picture8_->hide();
}

PictureButton* frmtalk::Button(const QString& objectName) const {
    // Searches only direct children, and returns null for a name not in the table.
    return findChild<PictureButton*>(objectName, Qt::FindDirectChildrenOnly);
}

QString frmtalk::Script() const {
    return text1_->toPlainText();
}

bool frmtalk::IsBusyMarkShown() const {
    return !picture8_->isHidden();
}

void frmtalk::StartClicked() {
    // The mark stays visible through the command and the processEvents call, so pending events,
    // paints included, are handled before it hides.
    picture8_->show();
    // SpeechText must be set before the command runs, because start_speech speaks whatever
    // SpeechText holds.
    SpeechText = Script().toStdString();
    if (commands_.start_speech)
        commands_.start_speech();
    QCoreApplication::processEvents();
    picture8_->hide();
}

void frmtalk::PauseClicked() {
    if (commands_.pause_speech)
        commands_.pause_speech();
    // Flipped after the command, which decides between Pause and Resume from the value before this
    // press.
    SpeechPaused = !SpeechPaused;
}

void frmtalk::StopClicked() {
    picture8_->show();
    SpeechText = Script().toStdString();
    if (commands_.stop_speech)
        commands_.stop_speech();
    QCoreApplication::processEvents();
    picture8_->hide();
}

void frmtalk::CutClicked() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    QTextCursor cursor = text1_->textCursor();
    // QTextCursor::selectedText marks paragraph breaks with U+2029. These are turned into '\n' so
    // that other programs see ordinary line breaks.
    clipboard->setText(cursor.selectedText().replace(QChar::ParagraphSeparator, '\n'));
    cursor.removeSelectedText();
}

void frmtalk::CopyClicked() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text1_->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n'));
}

void frmtalk::PasteClicked() {
    (void)text1_->InsertLimited(QApplication::clipboard()->text());
}

void frmtalk::Align(Alignment alignment) {
    alignment_ = alignment;
    // Example: AlignCentre (2) maps to Qt::AlignHCenter. Any other value than right or centre
    // falls back to left.
    const Qt::Alignment flags = alignment == AlignRight    ? Qt::AlignRight
                                : alignment == AlignCentre ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
    // The default text option applies to every paragraph, so the whole text changes alignment at
    // once.
    QTextOption option = text1_->document()->defaultTextOption();
    option.setAlignment(flags);
    text1_->document()->setDefaultTextOption(option);
    // Exactly one of the three alignment pictures ends up Selected: the one matching the new
    // alignment.
    picLeft_->ShowPicture(QStringLiteral("align_left"),
                          alignment == AlignLeft ? PictureLook::Selected : PictureLook::Normal);
    picMiddle_->ShowPicture(QStringLiteral("align_center"),
                            alignment == AlignCentre ? PictureLook::Selected : PictureLook::Normal);
    picRight_->ShowPicture(QStringLiteral("align_right"),
                           alignment == AlignRight ? PictureLook::Selected : PictureLook::Normal);
}

void frmtalk::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QRect box = text1_->geometry();
    // Only the width follows the window; position and height stay as designed. A window narrower
    // than the margin gives width 0 rather than a negative width.
    box.setWidth(std::max(0, width() - TwipsToPixels(TextWidthMargin)));
    text1_->setGeometry(box);
}

} // namespace morvane
