#include "TextArea.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// A block's user state names the break that ends its line: the break's single character, or
// crLf. A break made by typing in the field reads as LF.
constexpr int crLf = 0x0d0a;

// The characters that end a block when inserted, as the document splits text into blocks.
bool isBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
           c == QChar(0xfdd1);
}

QString breakText(int state) {
    if (state == crLf)
        return QStringLiteral("\r\n");
    if (state >= 0 && state <= 0xffff && isBreak(QChar(state)))
        return QString(QChar(state));
    return QStringLiteral("\n");
}

qsizetype lineLength(const QTextBlock& block) {
    return block.length() - 1 + (block.next().isValid() ? breakText(block.userState()).size() : 0);
}

} // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &TextArea::editedByUser);
}

QString TextArea::text() const {
    QString out;
    out.reserve(size_);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        out += block.text();
        if (block.next().isValid())
            out += breakText(block.userState());
    }
    return out;
}

void TextArea::setText(const QString& text) {
    fromCode_ = true;
    clear();
    size_ = 0;
    insertAtEnd(text);
    fromCode_ = false;
    trim();
}

void TextArea::append(const QString& more) {
    if (more.isEmpty())
        return;
    fromCode_ = true;
    QStringView rest(more);
    // a CR LF split across two appends is still one line break
    const QTextBlock last = document()->lastBlock();
    QTextBlock before = last.previous();
    if (last.length() == 1 && before.isValid() && before.userState() == u'\r' && rest.startsWith(u'\n')) {
        before.setUserState(crLf);
        ++size_;
        rest = rest.mid(1);
    }
    insertAtEnd(rest);
    fromCode_ = false;
    trim();
}

void TextArea::keepNewest(qsizetype characters) {
    keep_ = characters;
    trim();
}

void TextArea::insertAtEnd(QStringView more) {
    if (more.isEmpty())
        return;
    QTextBlock block = document()->lastBlock();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(more.toString());
    size_ += more.size();
    // the document split the text at the same breaks; note each one with the line it ends
    for (qsizetype i = 0; i < more.size(); ++i) {
        if (!isBreak(more[i]))
            continue;
        int state = more[i].unicode();
        if (more[i] == u'\r' && i + 1 < more.size() && more[i + 1] == u'\n') {
            state = crLf;
            ++i;
        }
        block.setUserState(state);
        block = block.next();
    }
}

void TextArea::trim() {
    if (keep_ < 0 || size_ <= keep_)
        return;
    fromCode_ = true;
    // dropping an eighth more than needed at once keeps the trimming rare
    const qsizetype target = keep_ - keep_ / 8;
    QTextBlock block = document()->begin();
    qsizetype dropped = 0;
    while (block.next().isValid() && size_ - dropped > target) {
        dropped += lineLength(block);
        block = block.next();
    }
    // LF CR ends one line of the HTTP log: its CR goes with it
    if (dropped > 0 && block.previous().userState() == u'\n' && block.length() == 1 &&
        block.userState() == u'\r' && block.next().isValid()) {
        dropped += 1;
        block = block.next();
    }
    // the kept text goes in anew in one piece, which the document holds more compactly than
    // the many small appends it came in
    QString kept = text().mid(dropped);
    if (kept.size() > target)
        kept = kept.right(target);
    // the view stays on the lines it showed
    const int shownFrom = verticalScrollBar()->value() - block.blockNumber();
    clear();
    size_ = 0;
    insertAtEnd(kept);
    verticalScrollBar()->setValue(std::max(0, shownFrom));
    fromCode_ = false;
}

void TextArea::editedByUser() {
    if (fromCode_)
        return;
    // typed text reads as the field shows it: every line break a LF
    size_ = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        block.setUserState(u'\n');
        size_ += lineLength(block);
    }
    trim();
}
