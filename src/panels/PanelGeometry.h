#pragma once
// The two states of every side panel, in twips inside the panel: the window's height, the frame
// rectangle's height and the two grey frame lines, expanded and collapsed. One row per panel.

namespace morvane {

enum class PanelKind { View, Lights, Text, Scene, Title, Speech, Avatar };
inline constexpr int PanelKindCount = 7;

struct HorizontalLine {
    int x1, x2, y;
};
struct VerticalLine {
    int x, y1, y2;
};

struct PanelState {
    int height;
    int shapeHeight;
    HorizontalLine bottom; // lnbot
    VerticalLine right;    // lnrt
};

struct PanelGeometry {
    const char* title;
    const char* windowName;
    int initialHeight; // before the first toggle
    int titleWidth;
    int arrowLeft;
    int shapeWidth;
    int designShapeHeight;
    PanelState expanded;
    PanelState collapsed;
};

inline constexpr int PanelWidth = 3720;
inline constexpr int CollapsedShapeHeight = 80;

const PanelGeometry& GeometryOf(PanelKind kind);

} // namespace morvane
