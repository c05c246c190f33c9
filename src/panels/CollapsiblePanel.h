#pragma once
// The title bar every side panel shares: the arrow that expands and collapses the panel, the caption,
// the frame, and the hover highlighting of both. A panel adds its own controls below the title bar; what
// lies below the collapsed height is seen only while the panel is expanded.

#include "panels/PanelGeometry.h"

#include <QWidget>

class QLabel;

namespace morvane {

class PictureButton;

class CollapsiblePanel : public QWidget {
    Q_OBJECT
public:
    CollapsiblePanel(PanelKind kind, QWidget* parent);

    PanelKind Kind() const { return kind_; }
    bool IsExpanded() const;
    // The click on the arrow: expand or collapse; toggled() then lets the layout re-stack the panels.
    void imgdec_Click();
    QLabel* lbltitle() const { return lbltitle_; }
    PictureButton* imgdec() const { return imgdec_; }
    // The frame's current shape and lines, in twips (the tests read them back).
    int ShapeHeight() const { return shapeHeight_; }
    HorizontalLine BottomLine() const { return bottom_; }
    VerticalLine RightLine() const { return right_; }

signals:
    void toggled();

protected:
    // Places a control of the panel, in twips.
    static void Place(QWidget* control, int left, int top, int width, int height);
    // A caption of the panel's controls: grey, Calibri 12, at its place in twips.
    QLabel* AddCaption(const char* text, int left, int top);
    // The pointer over the panel's own background: the title bar's hover off, then the panel's own
    // reaction.
    virtual void BackgroundHovered() {}
    // Expanding or collapsing, after the title bar has changed (the Scene panel shows its divider).
    virtual void StateChanged(bool /*expanded*/) {}
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws a pair of separator lines, black over grey one pixel lower, in twips.
    void DrawSeparator(QPainter& painter, int x1, int x2, int blackY, int greyY) const;

private:
    void HoverOn();
    void HoverOff();
    void ApplyState(const PanelState& state);

    PanelKind kind_;
    QLabel* lbltitle_ = nullptr;
    PictureButton* imgdec_ = nullptr;
    int shapeHeight_ = 0;
    HorizontalLine bottom_{};
    VerticalLine right_{};
};

// The title and lines are grey until hovered.
inline constexpr int PanelGreyLevel = 128;
inline constexpr int PanelBackgroundLevel = 64;

} // namespace morvane
