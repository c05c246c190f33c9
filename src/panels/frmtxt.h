#pragma once
// The Text panel: the script's font (a button that runs the speech-font command, and the font's name),
// and two palettes of 16 colours, one for the script's text and one for its background. The chosen box
// of each palette has a thin border.

#include "panels/CollapsiblePanel.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <functional>

class QLineEdit;
class QTextEdit;

namespace morvane {

// The palette indexes last chosen; the settings file saves them.
inline std::int16_t FontColorIndex = 0;
inline std::int16_t BackColorIndex = 15;

inline constexpr int PaletteSize = 16;
QColor PaletteColour(int index);

class frmtxt : public CollapsiblePanel {
    Q_OBJECT
public:
    // script is the script editor's text box; fontCommand runs the main window's speech-font command.
    frmtxt(QTextEdit* script, std::function<void()> fontCommand, QWidget* parent);

    QLineEdit* Text1() const { return text1_; }
    PictureButton* Image1() const { return image1_; }
    QWidget* TextColourBox(int index) const { return textBoxes_[index]; }
    QWidget* BackColourBox(int index) const { return backBoxes_[index]; }
    bool IsMarked(const QWidget* box) const;
    void ChooseTextColour(int index);
    void ChooseBackColour(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextEdit* script_;
    std::function<void()> fontCommand_;
    PictureButton* image1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    std::array<QWidget*, PaletteSize> textBoxes_{};
    std::array<QWidget*, PaletteSize> backBoxes_{};
};

} // namespace morvane
