#pragma once
// File > Export Video...: the dialog that chooses the video file (MP4 or WebM by the name's extension), its
// picture size (the view's own, 1280 x 720 or 1920 x 1080) and subtitles; then the export itself under a
// progress dialog with the elapsed and remaining time and Cancel. The talk is the studio's as it stands:
// the script in the editor, the voice with its rate and volume, the backdrop, camera, lights, Mouth Closed
// and Show Movements.

#include <QDialog>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace morvane {

class MDIForm1;

class ExportVideoDialog : public QDialog {
    Q_OBJECT
public:
    ExportVideoDialog(QSize viewSize, QWidget* parent);

    // The file name with .mp4 added when it has no extension at all.
    QString FilePath() const;
    QSize PictureSize() const;
    bool Subtitles() const;

    QLineEdit* FileEdit() const { return file_; }
    QPushButton* BrowseButton() const { return browse_; }
    QComboBox* SizeChoice() const { return size_; }
    QCheckBox* SubtitlesBox() const { return subtitles_; }
    QPushButton* ExportButton() const { return export_; }

private:
    void Browse();

    QLineEdit* file_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* size_ = nullptr;
    QCheckBox* subtitles_ = nullptr;
    QPushButton* export_ = nullptr;
};

// The menu command: the dialog, then the export with its progress; any failure is shown in a message.
void ExportVideoFromStudio(MDIForm1& studio);

} // namespace morvane
