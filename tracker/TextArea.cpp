#include "TextArea.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A block's user state tells whether its end is a line break or only where the display goes on
// with the same line; a block that typing made has none yet.
constexpr int lineEnd = 0;
constexpr int shownOnly = 1;
constexpr int madeByTyping = -1;
// Lines are gathered into one block until it holds this many characters, and a line longer than
// this goes on in the next block.
constexpr qsizetype shownBlock = 1024;
constexpr qsizetype shownLine = 1024;

// The characters that end a line: those that end a block when inserted into a document.
bool isBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
           c == QChar(0xfdd1);
}

// The length of the line of `text` that starts at `from`, its break included; 0 for the last line,
// which no break ends. CR LF is one break, and LF CR, which ends a line of the HTTP log, is one too
// unless its CR starts a CR LF.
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

// What the document holds to show a text: every line break (CR LF being one) a line separator
// inside a block, or the end of a block once it is full, and a block end too where a long line
// goes on; for each block end, whether it is the display's alone.
struct Shown {
    QString text; // left empty when only counted
    qsizetype length = 0;
    std::vector<bool> blockEnds;

    void add(QChar c, bool count) {
        ++length;
        if (!count)
            text += c;
    }
};

// `block` and `line` are the characters already in the document's last block and in its last
// line; an LF at the front of `text` is the end of a CR LF shown already when `afterCr`. With
// `count`, only the length is found, up to `limit`.
Shown shown(QStringView text, qsizetype block, qsizetype line, bool afterCr, bool count = false,
            qsizetype limit = 0) {
    Shown out;
    if (!count)
        out.text.reserve(text.size() + text.size() / shownLine + 1);
    for (qsizetype i = afterCr && text.startsWith(u'\n') ? 1 : 0; i < text.size(); ++i) {
        if (count && out.length >= limit)
            break;
        const QChar c = text[i];
        if (isBreak(c) || c == QChar::LineSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (block >= shownBlock) {
                out.add(QChar::ParagraphSeparator, count);
                out.blockEnds.push_back(false);
                block = 0;
            } else {
                out.add(QChar::LineSeparator, count);
                ++block;
            }
            line = 0;
            continue;
        }
        if (line >= shownLine && !c.isLowSurrogate()) {
            out.add(QChar::ParagraphSeparator, count);
            out.blockEnds.push_back(true);
            block = 0;
            line = 0;
        }
        out.add(c, count);
        ++block;
        ++line;
    }
    return out;
}

} // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &TextArea::editedByUser);
}

void TextArea::setText(const QString& text) {
    lfAfterCut_ = false;
    text_ = text;
    hiddenTop_ = 0;
    text_.remove(0, cut());
    if (inDocument_)
        showAnew(0);
}

void TextArea::append(const QString& more) {
    if (more.isEmpty())
        return;
    // the LF of a CR LF whose CR the trim took goes with it
    if (std::exchange(lfAfterCut_, false) && more.startsWith(u'\n')) {
        append(more.mid(1));
        return;
    }
    const bool afterCr = text_.endsWith(u'\r');
    text_ += more;
    if (keep_ >= 0 && text_.size() > keep_)
        trim();
    else if (inDocument_)
        showAtEnd(more, afterCr);
}

void TextArea::keepNewest(qsizetype characters) {
    keep_ = characters;
    trim();
}

QMimeData* TextArea::createMimeDataFromSelection() const {
    // The selection as the field shows it, each line break a LF and each no-break space a space
    // as the platform's fields copy them, but nothing where the display alone goes on with a long
    // line in the next block. Dragging takes the same text.
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString copied;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int from = std::max(start - block.position(), 0);
        const int blockEnd = block.position() + block.length() - 1;
        copied += QStringView(block.text()).sliced(from, std::min(end, blockEnd) - block.position() - from);
        if (blockEnd < end && block.userState() != shownOnly)
            copied += u'\n';
    }
    copied.replace(QChar::LineSeparator, u'\n').replace(QChar::Nbsp, u' ');
    auto* data = new QMimeData;
    data->setText(copied);
    return data;
}

void TextArea::showEvent(QShowEvent* event) {
    if (!inDocument_) {
        inDocument_ = true;
        showAnew(hiddenTop_);
    }
    QPlainTextEdit::showEvent(event);
}

void TextArea::hideEvent(QHideEvent* event) {
    // a minimised window's fields still count as shown
    if (inDocument_ && !isVisible()) {
        hiddenTop_ = topInView();
        const bool fromCode = std::exchange(fromCode_, true);
        clear();
        inDocument_ = false;
        fromCode_ = fromCode;
    }
    QPlainTextEdit::hideEvent(event);
}

void TextArea::showAtEnd(QStringView more, bool afterCr) {
    QTextBlock block = document()->lastBlock();
    const QString last = block.text();
    const Shown add =
        shown(more, last.size(), last.size() - last.lastIndexOf(QChar::LineSeparator) - 1, afterCr);
    if (add.text.isEmpty())
        return;
    const bool fromCode = std::exchange(fromCode_, true);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(add.text);
    for (const bool shownOnlyEnd : add.blockEnds) {
        block.setUserState(shownOnlyEnd ? shownOnly : lineEnd);
        block = block.next();
    }
    block.setUserState(lineEnd);
    fromCode_ = fromCode;
}

void TextArea::showAnew(int top) {
    const bool fromCode = std::exchange(fromCode_, true);
    clear();
    showAtEnd(text_, false);
    verticalScrollBar()->setValue(document()->findBlock(std::max(0, top)).firstLineNumber());
    fromCode_ = fromCode;
}

int TextArea::topInView() const {
    return firstVisibleBlock().position();
}

void TextArea::trim() {
    const qsizetype dropped = cut();
    if (dropped == 0)
        return;
    // the view stays on the lines it showed: the document characters that showed the dropped text
    // are counted as far as the line in view
    const int top = inDocument_ ? topInView() : hiddenTop_;
    const int shownDropped = int(shown(QStringView(text_).first(dropped), 0, 0, false, true, top).length);
    text_.remove(0, dropped);
    const int newTop = std::max(0, top - shownDropped);
    if (inDocument_)
        showAnew(newTop);
    else
        hiddenTop_ = newTop;
}

qsizetype TextArea::cut() {
    if (keep_ < 0 || text_.size() <= keep_)
        return 0;
    // dropping an eighth more than needed at once keeps the trimming rare
    const qsizetype target = keep_ - keep_ / 8;
    const QString& kept = text_;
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
    return dropped;
}

void TextArea::editedByUser() {
    if (fromCode_)
        return;
    // Typed text reads as the field shows it: every line break a LF, but not where the display
    // alone goes on with a long line in the next block. A typed break leaves the old block's state
    // with the part before it, in a block that now ends at the typed break, and the part after it
    // in a new block without a state, which ends where the old block did.
    QTextBlock before;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == madeByTyping && before.isValid()) {
            block.setUserState(before.userState());
            before.setUserState(lineEnd);
        }
        before = block;
    }
    QString typed;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        typed += block.text().replace(QChar::LineSeparator, u'\n');
        if (block.next().isValid() && block.userState() != shownOnly)
            typed += u'\n';
    }
    text_ = std::move(typed);
    lfAfterCut_ = false;
    trim();
}
