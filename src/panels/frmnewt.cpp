/*
 * Builds the Scene panel: a box holding two backdrop thumbnails, each with a marker that shows
 * which one is chosen. A thumbnail click stores the index and file in the shared avatar state,
 * shows its marker and rebuilds the scene at once. The vertical divider between the thumbnails
 * shows only while the panel is expanded. Hidden OK and Cancel buttons either reapply the stored
 * backdrop or just hide the panel.
 */
#include "panels/frmnewt.h"

#include "avatar_view/AvatarState.h"
#include "widgets/ClickableBox.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace morvane {

namespace {

// A thumbnail drawn from the rig when the program was built, scaled smoothly to the box.
class BackdropThumbnail : public ClickableBox {
public:
    BackdropThumbnail(const QString& resource, QWidget* parent, std::function<void()> clicked)
        : ClickableBox(parent, std::move(clicked)), picture_(resource) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawing into rect() stretches the image to the box. The grey outline is drawn last and
        // inset one pixel so it stays inside the box.
        painter.drawImage(rect(), picture_);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QImage picture_;
};

// A grey line, vertical or horizontal, as thin as a pixel.
class Line : public QWidget {
public:
    // The widget paints nothing itself; its filled background is the line, so its pixel size sets
    // the thickness.
    explicit Line(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(palette);
    }
};

} // namespace

frmnewt::frmnewt(std::function<void()> rebuild, QWidget* parent)
    : CollapsiblePanel(PanelKind::Scene, parent), rebuild_(std::move(rebuild)) {
    picture1_ = new QWidget(this);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    Place(picture1_, 360, 615, 3135, 1170);
    struct Place2 {
        int left, width;
        int markerLeft;
    };
    // For each thumbnail: its left edge and width, and its marker's left edge, in twips inside
    // picture1_.
    const Place2 places[2] = {{255, 1170, 90}, {1845, 1155, 1695}};
    for (int index = 0; index < 2; ++index) {
        // For index 0 this loads :/thumbnails/backdrop_0.png, and a click reports 0 to
        // ChooseBackdrop.
        auto* thumbnail = new BackdropThumbnail(QStringLiteral(":/thumbnails/backdrop_%1.png").arg(index),
                                                picture1_, [this, index] { ChooseBackdrop(index); });
        thumbnail->setObjectName(QStringLiteral("Picture2_%1").arg(index));
        Place(thumbnail, places[index].left, 75, places[index].width, 960);
        thumbnails_[index] = thumbnail;
        auto* marker = new PictureButton(QStringLiteral("backdrop_marker"), picture1_);
        marker->setObjectName(QStringLiteral("Picture3_%1").arg(index));
        marker->setCursor(Qt::ArrowCursor);
        Place(marker, places[index].markerLeft, 75, 105, 165);
        marker->ShowPicture(QStringLiteral("backdrop_marker"), PictureLook::Normal);
        // Markers start hidden, so none shows until a thumbnail is clicked.
        marker->hide();
        markers_[index] = marker;
    }
    line5_ = new Line(picture1_);
    line5_->setObjectName(QStringLiteral("Line5"));
    // This geometry is in pixels: the line is one pixel wide, and only its position and length
    // come from twips.
    line5_->setGeometry(TwipsToPixels(1605), 0, 1, TwipsToPixels(1125));
    line5_->hide();
    auto* line3 = new Line(picture1_);
    line3->setObjectName(QStringLiteral("Line3"));
    line3->setGeometry(0, TwipsToPixels(1110), TwipsToPixels(3195), 1);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("Command1_0"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Command1_1"));
    // Both buttons sit right of the panel's width, out of sight.
    ok_->move(TwipsToPixels(4200), 0);
    cancel_->move(TwipsToPixels(4200), TwipsToPixels(600));
    connect(ok_, &QPushButton::clicked, this, [this] {
        // Any BackdropIndex other than 1 falls back to the first file.
        BackdropFile = BackdropFiles[BackdropIndex == 1 ? 1 : 0];
        if (rebuild_)
            rebuild_();
        hide();
    });
    connect(cancel_, &QPushButton::clicked, this, &QWidget::hide);
}

void frmnewt::ShowMarker(int index) {
    markers_[0]->hide();
    markers_[1]->hide();
    // Both markers are hidden first, so at most one shows; an index other than 0 or 1 leaves none
    // shown.
    if (index == 0 || index == 1)
        markers_[index]->show();
}

void frmnewt::ChooseBackdrop(int index) {
    BackdropIndex = index;
    ShowMarker(index);
    BackdropFile = BackdropFiles[index];
    if (rebuild_)
        rebuild_();
}

void frmnewt::StateChanged(bool expanded) {
    // Shows the divider between the thumbnails only while expanded.
    line5_->setVisible(expanded);
}

} // namespace morvane
