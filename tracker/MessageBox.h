// A modal message box with one OK button; returns when it is dismissed.
#pragma once

#include <QString>

class QWidget;

void MsgBox(QWidget* parent, const QString& text);
