/*
 * Shows text in an untitled, iconless modal box with one OK button.
 */
#include "MessageBox.h"

#include <QMessageBox>

void MsgBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}
