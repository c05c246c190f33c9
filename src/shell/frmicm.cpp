/*
 * Defines the screen test and the splash window. ScreenResolutionTest sets SmallFonts from the
 * screen's dots per inch. The splash runs that test, takes the smaller size on a large-font
 * screen, centres itself on the primary screen and starts a single one-second shot whose timeout
 * calls onTimer. paintEvent draws a gradient, a title and a subtitle, all scaled from the window's
 * height.
 */
#include "shell/frmicm.h"

#include "shell/ShellState.h"
#include "widgets/Twips.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace morvane {

namespace {
constexpr int SplashWidthTwips = 7500, SplashHeightTwips = 3735;
constexpr int LargeFontSplashWidthTwips = 5988, LargeFontSplashHeightTwips = 2940;
constexpr int SplashDelayMs = 1000;
} // namespace

int ScreenResolutionTest() {
    // Example: 96 dpi gives 1 (small fonts), and 120 dpi gives 0.
    SmallFonts = ScreenDotsPerInch() <= SmallFontsMaxDpi ? 1 : 0;
    return SmallFonts;
}

frmicm::frmicm(std::function<void()> onTimer)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), onTimer_(std::move(onTimer)) {
    setCursor(Qt::WaitCursor);
    ScreenResolutionTest();
    if (SmallFonts == 0)
        resize(TwipsToPixels(LargeFontSplashWidthTwips), TwipsToPixels(LargeFontSplashHeightTwips));
    else
        resize(TwipsToPixels(SplashWidthTwips), TwipsToPixels(SplashHeightTwips));
    // Without a primary screen the window keeps the place Qt gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Timer1.setInterval(SplashDelayMs);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        Timer1.stop();
        if (onTimer_)
            onTimer_();
    });
    Timer1.start();
}

void frmicm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    background.setColorAt(0, QColor(38, 44, 58));
    background.setColorAt(1, QColor(14, 16, 22));
    painter.fillRect(rect(), background);
    QFont title(QStringLiteral("Carlito"));
    // Text follows the height: a 250-pixel splash gets a 50-pixel title and a 17-pixel subtitle,
    // from integer division.
    title.setPixelSize(height() / 5);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(236, 238, 242));
    // The title's box loses a sixth of the height at the bottom, so the title sits above the
    // centre. The subtitle's box starts a quarter of the way down, so the subtitle sits below it.
    painter.drawText(rect().adjusted(0, 0, 0, -height() / 6), Qt::AlignCenter, QStringLiteral("Morvane"));
    QFont subtitle(QStringLiteral("Carlito"));
    subtitle.setPixelSize(height() / 14);
    painter.setFont(subtitle);
    painter.setPen(QColor(150, 160, 178));
    painter.drawText(rect().adjusted(0, height() / 4, 0, 0), Qt::AlignCenter,
                     QStringLiteral("Your presenter is getting ready"));
}

} // namespace morvane
