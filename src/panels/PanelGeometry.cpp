/*
 * Holds the fixed twip sizes of the seven side panels as one constant table and hands out rows by
 * panel kind. Each row gives the title, window name, starting height, title width, arrow left
 * edge, frame width and design frame height, then the expanded and collapsed states.
 */
#include "panels/PanelGeometry.h"

#include <array>

namespace morvane {

namespace {

// These widths in twips are shared across rows: WideTitle serves Lights and Avatar, TextArrow only
// Text, and SceneShape only Scene.
constexpr int Title = 1320, WideTitle = 2385, Arrow = 375, TextArrow = 390, Shape = 3210, SceneShape = 3240;

// Indexed by PanelKind.
constexpr std::array<PanelGeometry, PanelKindCount> Table{{
    {"View",
     "frmcamera",
     810,
     Title,
     Arrow,
     Shape,
     80,
     {5100, 4365, {330, 3540, 4905}, {3525, 540, 4905}},
     {825, CollapsedShapeHeight, {315, 3525, 600}, {3525, 540, 615}}},
    {"Lights",
     "frmlights",
     750,
     WideTitle,
     Arrow,
     Shape,
     80,
     {1575, 750, {315, 3525, 1290}, {3525, 540, 1305}},
     {825, CollapsedShapeHeight, {315, 3525, 615}, {3525, 540, 615}}},
    {"Text",
     "frmtxt",
     825,
     Title,
     TextArrow,
     Shape,
     80,
     {4125, 3285, {315, 3540, 3825}, {3525, 540, 3825}},
     {825, CollapsedShapeHeight, {315, 3525, 615}, {3525, 540, 615}}},
    {"Scene",
     "frmnewt",
     660,
     Title,
     Arrow,
     SceneShape,
     80,
     {1995, 1350, {330, 3555, 1890}, {3555, 555, 1905}},
     {660, CollapsedShapeHeight, {315, 3525, 600}, {3525, 540, 620}}},
    {"Title",
     "frmTitle",
     825,
     Title,
     Arrow,
     Shape,
     75,
     {3075, 2220, {330, 3540, 2760}, {3525, 540, 2760}},
     {825, CollapsedShapeHeight, {315, 3525, 600}, {3525, 540, 615}}},
    {"Speech",
     "frmaud",
     825,
     Title,
     Arrow,
     Shape,
     80,
     {2505, 1755, {315, 3525, 2295}, {3525, 540, 2310}},
     {825, CollapsedShapeHeight, {315, 3525, 600}, {3525, 540, 615}}},
    {"Avatar",
     "frmconfigure",
     825,
     WideTitle,
     Arrow,
     Shape,
     80,
     {2475, 1575, {315, 3525, 2115}, {3525, 540, 2130}},
     {825, CollapsedShapeHeight, {315, 3525, 600}, {3525, 540, 615}}},
}};

} // namespace

const PanelGeometry& GeometryOf(PanelKind kind) {
    // The enum's value is the row index, so the table must keep PanelKind's order. For example,
    // Scene is 3 and gets the row titled Scene. kind must be one of the seven enumerators.
    return Table[static_cast<int>(kind)];
}

} // namespace morvane
