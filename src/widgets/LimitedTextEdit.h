#pragma once
// A plain-text box with a limit on what the user enters, as a text box's maximum length works: typing,
// pasting, dropping and input methods insert only what fits, at the cursor, and nothing already in the
// text is lost; the undo history stays whole. Text the program sets (a project file's script) is not
// limited.

#include <QTextEdit>

namespace morvane {

class LimitedTextEdit : public QTextEdit {
    Q_OBJECT
public:
    LimitedTextEdit(int maximumLength, QWidget* parent = nullptr);

    int MaximumLength() const { return maximumLength_; }
    // Replaces the selection (or inserts at the cursor) with as much of text as fits; the paste of the
    // clipboard buttons and menus comes here too. False when some of it was left out.
    bool InsertLimited(const QString& text);
    // Characters the user may still add, the selection counting as room (it is replaced).
    int Room() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int maximumLength_;
};

} // namespace morvane
