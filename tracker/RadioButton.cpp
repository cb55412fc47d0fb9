/*
 * Wraps QRadioButton so that becoming selected, by a click or by setValue(true), emits action;
 * setValue(false) clears the button silently.
 */
#include "RadioButton.h"

RadioButton::RadioButton(const QString& caption, bool selected, QWidget* parent)
    : QRadioButton(caption, parent) {
    setChecked(selected);
    connect(this, &QRadioButton::clicked, this, [this](bool checked) {
        if (checked)
            emit action();
    });
}

void RadioButton::setValue(bool value) {
    if (!value) {
        // an auto-exclusive button cannot be unchecked directly
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
        return;
    }
    setChecked(true);
    // Selecting from code before the button has a parent raises no action.
    if (parentWidget() != nullptr)
        emit action();
}
