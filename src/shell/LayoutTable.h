#pragma once
// The main window's layout numbers, in twips: its design size and the gaps and margins the layout keeps
// between the avatar view and the panels around it.

namespace morvane::layout {

inline constexpr int MainWidth = 15840, MainHeight = 11850;
inline constexpr int ModeBarWidthMargin = 20; // the mode bar stops short of the right edge
inline constexpr int ViewTopGap = 30;         // between the mode bar and the view
inline constexpr int ViewLeftGap = 50;        // between the left column and the view
inline constexpr int ViewWidthMargin = 150;   // the view's width leaves this beside the three columns
inline constexpr int NarrowViewWidth = 600;   // when the columns leave less than MinimumViewWidth
inline constexpr int MinimumViewWidth = 20;
inline constexpr int LightsOffset = 50; // the Lights panel stands this far left of the View panel
inline constexpr int EditorGap = 10;    // between the view and the script editor
inline constexpr int CountGap = 5;      // between the talk bar and the elapsed time
inline constexpr int CountWidth = 1800, CountHeight = 660;
inline constexpr int MinimumEditorHeight = 1200;

// The main window's resize.
inline constexpr int ResizeViewWidthMargin = 7440, ResizeMinimumWidth = 100, ResizeNarrowViewWidth = 900;
inline constexpr int ResizeViewHeightMargin = 3500, ResizeMinimumHeight = 100, ResizeFallbackHeight = 4200;

// Opening and closing the left column.
inline constexpr int ClosedColumnViewLeft = 150; // from the Scene panel's left
inline constexpr int OpenColumnViewGap = 150;    // from the Scene panel's right

} // namespace morvane::layout
