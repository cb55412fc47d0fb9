// A multi-line text field that keeps its text exactly as set, CR characters included (the
// display alone shows line breaks its own way).
#pragma once

#include <QPlainTextEdit>
#include <QString>

class TextArea : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextArea(QWidget* parent);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void append(const QString& more);

  private:
    void editedByUser();

    QString text_;
    bool fromCode_ = false;
};
