// A multi-line text field that keeps its text exactly as set, CR characters included (the
// display alone shows line breaks its own way). The text is held as a plain string; while the
// field is shown, its document holds a copy made for display, in which every line break is one
// break and lines are gathered into blocks of one or two thousand characters: the field lays out
// a whole block at once, in time that grows faster than its length, and each block costs far more
// memory than its characters. A line longer than 1024 characters is shown in several blocks;
// text copied or dragged out of the field has no break between them.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

class TextArea : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextArea(QWidget* parent);

    QString text() const { return text_; }
    void setText(const QString& text);
    void append(const QString& more);
    // From now on keeps at most the newest `characters` of text: past that, whole lines are
    // dropped from the top until seven eighths of it are left (the front of a single line longer
    // than that is cut, whether a break ends it or not). A line break of two characters, CR LF or
    // the HTTP log's LF CR, is never split, nor is a CR LF whose LF comes in a later append.
    void keepNewest(qsizetype characters);

  protected:
    QMimeData* createMimeDataFromSelection() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Adds the display of `more` at the end of the document; `afterCr` tells that the text shown
    // so far ends in CR, whose break an LF at the front of `more` belongs to.
    void showAtEnd(QStringView more, bool afterCr);
    // Shows the text anew, the view on the line that held document position `top`.
    void showAnew(int top);
    int topInView() const;
    void trim();
    // How many characters at the front of the text are past the limit.
    qsizetype cut();
    void editedByUser();

    QString text_;
    bool inDocument_ = false; // the document shows text_
    int hiddenTop_ = 0;       // the document position in view when the field was hidden
    qsizetype keep_ = -1;
    bool lfAfterCut_ = false; // the trim emptied the text right after a CR
    bool fromCode_ = false;
};
