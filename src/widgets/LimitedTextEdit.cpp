#include "widgets/LimitedTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include <algorithm>

namespace morvane {

namespace {

// Keys whose text goes into the box; the others (Backspace, Escape, shortcuts) carry control characters.
bool InsertsText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QChar first = text.front();
    return first.isPrint() || first == QLatin1Char('\r') || first == QLatin1Char('\n') ||
           first == QLatin1Char('\t');
}

} // namespace

LimitedTextEdit::LimitedTextEdit(int maximumLength, QWidget* parent)
    : QTextEdit(parent), maximumLength_(maximumLength) {
    setAcceptRichText(false);
}

int LimitedTextEdit::Room() const {
    // A paragraph break counts as one character, as in the plain text.
    const int length = document()->characterCount() - 1;
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    return std::max(0, maximumLength_ - (length - selected));
}

bool LimitedTextEdit::InsertLimited(const QString& text) {
    const int room = Room();
    const QString fitting = text.left(room);
    if (!fitting.isEmpty() || textCursor().hasSelection())
        textCursor().insertText(fitting);
    return fitting.size() == text.size();
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly() && InsertsText(*event)) {
        // A key types one character (Enter a paragraph break); one that does not fit is refused.
        const int needed = event->text().size();
        if (Room() < needed) {
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const int room = Room();
    if (commit.size() <= room) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent fitting(event->preeditString(), event->attributes());
    fitting.setCommitString(commit.left(room), event->replacementStart(), event->replacementLength());
    QTextEdit::inputMethodEvent(&fitting);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    InsertLimited(source->text());
    ensureCursorVisible();
}

} // namespace morvane
