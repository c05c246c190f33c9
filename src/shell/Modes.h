#pragma once
// The four modes of the main window: the value of CurrentMode, the mode bar's label and the Mode menu's
// item for each, and the colour that marks the current one on the mode bar.

#include <QColor>

#include <array>
#include <string_view>

namespace morvane {

struct StudioMode {
    std::string_view mode; // CurrentMode
    const char* caption;   // on the mode bar and in the Mode menu
    const char* labelName; // the mode bar's label
    const char* menuName;  // the Mode menu's item
    int labelLeft;         // twips on the mode bar
    QColor highlight;
};

inline const std::array<StudioMode, 4>& Modes() {
    static const std::array<StudioMode, 4> modes{{
        {"studio", "Scene", "Label4", "mnuStudio", 390, QColor(192, 192, 192)},
        {"design", "Editor", "Label1", "mnuDesign", 1335, QColor(192, 192, 192)},
        {"control", "Control", "Label2", "mnuCon", 2370, QColor(192, 192, 192)},
        {"broadcast", "Talk", "Label7", "mnubroad", 3460, QColor(255, 0, 0)},
    }};
    return modes;
}

// The row of a mode, or nullptr for a value that is none of the four.
inline const StudioMode* FindMode(std::string_view mode) {
    for (const StudioMode& info : Modes())
        if (info.mode == mode)
            return &info;
    return nullptr;
}

} // namespace morvane
