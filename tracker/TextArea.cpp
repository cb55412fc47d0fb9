#include "TextArea.h"

#include <QTextCursor>

namespace {

// CR LF and lone CR shown as line breaks
QString shown(const QString& text) {
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

} // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &TextArea::editedByUser);
}

void TextArea::setText(const QString& text) {
    text_ = text;
    fromCode_ = true;
    setPlainText(shown(text_));
    fromCode_ = false;
}

void TextArea::append(const QString& more) {
    if (more.isEmpty())
        return;
    // a CR LF split across two appends still shows as one line break
    const bool joinsCrLf = text_.endsWith(u'\r') && more.startsWith(u'\n');
    text_ += more;
    fromCode_ = true;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown(joinsCrLf ? more.mid(1) : more));
    fromCode_ = false;
}

void TextArea::editedByUser() {
    if (!fromCode_)
        text_ = toPlainText();
}
