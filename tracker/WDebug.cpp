/*
 * Builds a white tool window holding the two log fields at fixed positions, each capped at logKept
 * characters. Closing the window hides it.
 */
#include "WDebug.h"

#include <QCloseEvent>
#include <QPalette>

WDebug::WDebug() : QWidget(nullptr, Qt::Tool) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    fWebResp = new TextArea(this);
    fWebResp->setGeometry(0, 0, 385, 168);
    fWebResp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cap is set before any text arrives, so every append is trimmed from the start.
    fWebResp->keepNewest(logKept);
    fseriallog = new TextArea(this);
    fseriallog->setGeometry(0, 189, 385, 225);
    // Serial lines are never wrapped, so long ones are reached with the horizontal scroll bar.
    fseriallog->setLineWrapMode(QPlainTextEdit::NoWrap);
    fseriallog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fseriallog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fseriallog->keepNewest(logKept);

    setWindowTitle(QStringLiteral("Untitled"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(405, 419);
}

WDebug::~WDebug() {
    forget(this);
}

void WDebug::Close() {
    hide();
}

void WDebug::closeEvent(QCloseEvent* event) {
    // Closing only hides the window. forget(this) runs here as well as in the destructor.
    forget(this);
    Close();
    event->accept();
}
