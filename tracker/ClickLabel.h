// A static text that reports a mouse press at its own coordinates.
#pragma once

#include <QLabel>

class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    ClickLabel(const QString& caption, QWidget* parent);

  signals:
    void mouseDown(int x, int y);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};
