/*
 * Accepts every mouse press and reports its position, in the label's own coordinates, through
 * mouseDown.
 */
#include "ClickLabel.h"

#include <QMouseEvent>

ClickLabel::ClickLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    event->accept();
    emit mouseDown(at.x(), at.y());
}
