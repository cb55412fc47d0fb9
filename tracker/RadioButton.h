// A radio button: selecting it, by a click or from code, raises its action and deselects the
// window's other radio buttons; deselecting raises nothing.
#pragma once

#include <QRadioButton>

class RadioButton : public QRadioButton {
    Q_OBJECT
  public:
    RadioButton(const QString& caption, bool selected, QWidget* parent);

    bool value() const { return isChecked(); }
    void setValue(bool value);

  signals:
    void action();
};
