#include "TextArea.h"

#include <QScrollBar>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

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

// The length of the line of `text` that starts at `from`, its break included; 0 for the last line,
// which no break ends. The breaks are the document's (CR LF is one), and LF CR, which ends a line of
// the HTTP log, is one too unless its CR starts a CR LF.
qsizetype lineLength(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!isBreak(text[i]))
            continue;
        const QStringView next = text.sliced(i + 1);
        if ((text[i] == u'\r' && next.startsWith(u'\n')) ||
            (text[i] == u'\n' && next.startsWith(u'\r') && !next.sliced(1).startsWith(u'\n')))
            return i - from + 2;
        return i - from + 1;
    }
    return 0;
}

// The number of breaks in `text` as the document counts them, one block each: CR LF is one.
int documentBreaks(QStringView text) {
    int breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i]))
            continue;
        ++breaks;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    return breaks;
}

} // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &TextArea::editedByUser);
}

QString TextArea::text() const {
    if (!inDocument_)
        return hidden_;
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
    lfAfterCut_ = false;
    if (!inDocument_) {
        hidden_ = text;
        size_ = text.size();
        hiddenShownFrom_ = 0;
    } else {
        fromCode_ = true;
        clear();
        size_ = 0;
        insertAtEnd(text);
        fromCode_ = false;
    }
    trim();
}

void TextArea::append(const QString& more) {
    if (more.isEmpty())
        return;
    // the LF of a CR LF whose CR the trim took goes with it
    if (std::exchange(lfAfterCut_, false) && more.startsWith(u'\n')) {
        append(more.mid(1));
        return;
    }
    if (!inDocument_) {
        hidden_ += more;
        size_ = hidden_.size();
        trim();
        return;
    }
    fromCode_ = true;
    // a CR LF split across two appends is still one line break
    const QTextBlock last = document()->lastBlock();
    QTextBlock before = last.previous();
    if (last.length() == 1 && before.isValid() && before.userState() == u'\r' && more.startsWith(u'\n')) {
        before.setUserState(crLf);
        ++size_;
        insertAtEnd(more.mid(1));
    } else {
        insertAtEnd(more);
    }
    fromCode_ = false;
    trim();
}

void TextArea::keepNewest(qsizetype characters) {
    keep_ = characters;
    trim();
}

void TextArea::showEvent(QShowEvent* event) {
    if (!inDocument_) {
        fromCode_ = true;
        inDocument_ = true;
        size_ = 0;
        insertAtEnd(std::exchange(hidden_, QString()));
        verticalScrollBar()->setValue(hiddenShownFrom_);
        fromCode_ = false;
    }
    QPlainTextEdit::showEvent(event);
}

void TextArea::hideEvent(QHideEvent* event) {
    // a minimised window's fields still count as shown
    if (inDocument_ && !isVisible()) {
        hidden_ = text();
        hiddenShownFrom_ = verticalScrollBar()->value();
        fromCode_ = true;
        clear();
        inDocument_ = false;
        fromCode_ = false;
    }
    QPlainTextEdit::hideEvent(event);
}

void TextArea::insertAtEnd(const QString& more) {
    if (more.isEmpty())
        return;
    QTextBlock block = document()->lastBlock();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(more);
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
    // dropping an eighth more than needed at once keeps the trimming rare
    const qsizetype target = keep_ - keep_ / 8;
    QString kept = inDocument_ ? text() : std::exchange(hidden_, QString());
    // whole lines go, but not the last, whose newest part stays instead
    qsizetype dropped = 0;
    for (qsizetype line; kept.size() - dropped > target && (line = lineLength(kept, dropped)) > 0 &&
                         dropped + line < kept.size();)
        dropped += line;
    if (kept.size() - dropped > target) {
        dropped = kept.size() - target;
        // a break of two characters goes whole, as the document shows it as one
        if (isBreak(kept[dropped - 1]) && dropped < kept.size())
            dropped = kept.size();
        // an LF that comes next would have been one break with a CR cut here
        lfAfterCut_ = dropped == kept.size() && kept.back() == u'\r';
    }
    const int lines = documentBreaks(QStringView(kept).first(dropped));
    kept.remove(0, dropped);
    if (!inDocument_) {
        hidden_ = std::move(kept);
        size_ = hidden_.size();
        hiddenShownFrom_ = std::max(0, hiddenShownFrom_ - lines);
        return;
    }
    // the kept text goes in anew in one piece, which the document holds more compactly than
    // the many small appends it came in; the view stays on the lines it showed
    fromCode_ = true;
    const int shownFrom = verticalScrollBar()->value() - lines;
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
    lfAfterCut_ = false;
    size_ = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        block.setUserState(u'\n');
        size_ += lineLength(block);
    }
    trim();
}
