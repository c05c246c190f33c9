/*
 * Shows the about box: a frameless tool window painted with a picture made at the window's size,
 * the version text drawn at fixed fractions of that size, and a blue underlined label with the
 * maker's web address. A press anywhere on the window closes it. A press on the label is caught by
 * the event filter and goes to the openAddress callback, which by default opens the address in the
 * desktop's browser.
 */
#include "help/frmabout.h"

#include "widgets/PictureStore.h"
#include "widgets/Twips.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace morvane {

namespace {

constexpr int DesignedWidthTwips = 7440, DesignedHeightTwips = 3705;
constexpr int LargeFontsWidthTwips = 5976, LargeFontsHeightTwips = 2964;
constexpr int LinkLeftTwips = 2700, LinkTopTwips = 1620, LinkWidthTwips = 2535, LinkHeightTwips = 345;
constexpr int LinkPointSize = 12;

// Where the version line goes, as a share of the picture's width and height.
constexpr double VersionLeft = 181.0 / 496, VersionBaseline = 160.0 / 247, VersionHeight = 13.0 / 247;

} // namespace

// The window has no parent. An empty openAddress is replaced with QDesktopServices, so any caller
// may pass nothing.
frmabout::frmabout(Size size, std::function<void(const QString&)> openAddress)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), Label1_(new QLabel(this)),
      openAddress_(std::move(openAddress)) {
    setWindowTitle(QStringLiteral("About Morvane"));
    if (!openAddress_)
        openAddress_ = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    if (size == Size::LargeFonts)
        resize(TwipsToPixels(LargeFontsWidthTwips), TwipsToPixels(LargeFontsHeightTwips));
    else
        resize(TwipsToPixels(DesignedWidthTwips), TwipsToPixels(DesignedHeightTwips));
    // The picture is made for the window's size, so the resize above has to come first.
    picture_ = Picture(QStringLiteral("about"), PictureLook::Normal, this->size());

    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->setGeometry(TwipsToPixels(LinkLeftTwips), TwipsToPixels(LinkTopTwips),
                         TwipsToPixels(LinkWidthTwips), TwipsToPixels(LinkHeightTwips));
    // A translucent background lets the picture show through behind the link text.
    Label1_->setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("Arial"), LinkPointSize);
    font.setBold(true);
    font.setUnderline(true);
    Label1_->setFont(font);
    QPalette blue = Label1_->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1_->setPalette(blue);
    // The label shows only the host part of the address; the full address is in the tooltip.
    Label1_->setText(QUrl(QString::fromLatin1(MakerWebAddress)).host());
    Label1_->setToolTip(QString::fromLatin1(MakerWebAddress));
    Label1_->setCursor(Qt::PointingHandCursor);
    // The link takes its own clicks, so they never reach the box and close it.
    Label1_->installEventFilter(this);
}

void frmabout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, picture_);
    QFont font(QStringLiteral("Carlito"));
    // The font height scales with the window: a 247-pixel-high window gives 13 pixels. It is never
    // less than one pixel, even in a very short window.
    font.setPixelSize(std::max(1, qRound(VersionHeight * height())));
    painter.setFont(font);
    painter.setPen(QColor(0x41, 0x53, 0x6b));
    // The point is a text baseline, so in a 496 by 247 window the text starts at x 181 and sits on
    // y 160.
    painter.drawText(QPointF(VersionLeft * width(), VersionBaseline * height()),
                     QStringLiteral("Version ") + QStringLiteral(MORVANE_VERSION));
}

void frmabout::mousePressEvent(QMouseEvent* event) {
    // The press is accepted so it does not travel on to a parent before the window closes.
    event->accept();
    close();
}

bool frmabout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1_ && event->type() == QEvent::MouseButtonPress) {
        openAddress_(QString::fromLatin1(MakerWebAddress));
        // Returning true consumes the press, so the label's click never reaches mousePressEvent
        // and the box stays open.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvane
