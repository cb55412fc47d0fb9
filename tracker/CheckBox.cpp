/*
 * Raises action on each click and on every setValue, changed or not, while the box has a parent
 * widget.
 */
#include "CheckBox.h"

CheckBox::CheckBox(const QString& caption, bool checked, QWidget* parent) : QCheckBox(caption, parent) {
    // the stored value raises nothing
    setChecked(checked);
    connect(this, &QCheckBox::clicked, this, &CheckBox::action);
}

void CheckBox::setValue(bool value) {
    setChecked(value);
    if (parentWidget() != nullptr)
        emit action();
}
