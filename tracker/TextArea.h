// A multi-line text field that keeps its text exactly as set, CR characters included (the
// display alone shows line breaks its own way). The field's document is the only copy of the text:
// each line of it is a block, and the characters of the break that ends a line are kept with
// that line's block.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

class TextArea : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextArea(QWidget* parent);

    QString text() const;
    void setText(const QString& text);
    void append(const QString& more);
    // From now on keeps at most the newest `characters` of text: past that, whole lines are
    // dropped from the top until seven eighths of it are left (the front of a single line longer
    // than that is cut).
    void keepNewest(qsizetype characters);

  private:
    void insertAtEnd(QStringView more);
    void trim();
    void editedByUser();

    qsizetype size_ = 0; // length of text()
    qsizetype keep_ = -1;
    bool fromCode_ = false;
};
