// A multi-line text field that keeps its text exactly as set, CR characters included (the
// display alone shows line breaks its own way). There is one copy of the text: while the field
// is hidden, a plain string; while it is shown, the field's document, where each line is a block
// and the characters of the break that ends a line are kept with that line's block. The document
// costs far more per line than the string, and a hidden log may be written to for days.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class TextArea : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextArea(QWidget* parent);

    QString text() const;
    void setText(const QString& text);
    void append(const QString& more);
    // From now on keeps at most the newest `characters` of text: past that, whole lines are
    // dropped from the top until seven eighths of it are left (the front of a single line longer
    // than that is cut, whether a break ends it or not). A line break of two characters, CR LF or
    // the HTTP log's LF CR, is never split, nor is a CR LF whose LF comes in a later append.
    void keepNewest(qsizetype characters);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void insertAtEnd(const QString& more);
    void trim();
    void editedByUser();

    QString hidden_;          // the text while the field is hidden
    bool inDocument_ = false; // the text is in the document, not in hidden_
    int hiddenShownFrom_ = 0; // the first line in view, to show again
    qsizetype size_ = 0;      // length of text()
    qsizetype keep_ = -1;
    bool lfAfterCut_ = false; // the trim emptied the text right after a CR
    bool fromCode_ = false;
};
