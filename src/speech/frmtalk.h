#pragma once
// The script editor: the script in one text box (at most 2024 characters) under a row of picture
// buttons for the clipboard, Stop, Pause and Start, and the alignment of the whole text.

#include "speech/SpeechState.h"

#include <QWidget>

class QLabel;

namespace morvane {

class LimitedTextEdit;
class PictureButton;

class frmtalk : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxScriptLength = 2024;
    // How the text box stores its alignment.
    enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

    explicit frmtalk(SpeechCommands commands, QWidget* parent = nullptr);

    LimitedTextEdit* Text1() const { return text1_; }
    QString Script() const;
    int TextAlignment() const { return alignment_; }
    bool IsBusyMarkShown() const;
    PictureButton* Button(const QString& objectName) const;

    void StartClicked();
    void PauseClicked();
    void StopClicked();
    void CutClicked();
    void CopyClicked();
    void PasteClicked();
    void Align(Alignment alignment);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SpeechCommands commands_;
    LimitedTextEdit* text1_ = nullptr;
    QLabel* picture8_ = nullptr; // busy mark
    PictureButton* picLeft_ = nullptr;
    PictureButton* picMiddle_ = nullptr;
    PictureButton* picRight_ = nullptr;
    int alignment_ = AlignLeft;
};

} // namespace morvane
