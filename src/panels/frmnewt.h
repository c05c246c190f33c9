#pragma once
// The Scene panel: two thumbnails of the avatar in front of its two backdrops. A click on one chooses
// that backdrop and rebuilds the avatar's scene at once; a marker stands beside the chosen one.

#include "panels/CollapsiblePanel.h"

#include <array>
#include <functional>
#include <string_view>

class QPushButton;

namespace morvane {

class frmnewt : public CollapsiblePanel {
    Q_OBJECT
public:
    // rebuild builds the rig again from BackdropFile and draws it.
    frmnewt(std::function<void()> rebuild, QWidget* parent);

    void ChooseBackdrop(int index);
    // Shows the marker of BackdropIndex only (start-up and opening a project).
    void ShowMarker(int index);
    QWidget* Thumbnail(int index) const { return thumbnails_[index]; }
    QWidget* Marker(int index) const { return markers_[index]; }
    QWidget* Divider() const { return line5_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void StateChanged(bool expanded) override;

private:
    std::function<void()> rebuild_;
    QWidget* picture1_ = nullptr;
    std::array<QWidget*, 2> thumbnails_{};
    std::array<QWidget*, 2> markers_{};
    QWidget* line5_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The backdrop mesh file of each index.
inline constexpr const char* BackdropFiles[2] = {"vsp_bg.x", "mv_bg1.x"};
// The index whose file name is exactly this one (letter case counts), or -1.
inline int BackdropIndexOf(std::string_view file) {
    for (int index = 0; index < 2; ++index)
        if (file == BackdropFiles[index])
            return index;
    return -1;
}

} // namespace morvane
