// A check box whose action is raised by a user's click and by every value set from code,
// changed or not.
#pragma once

#include <QCheckBox>

class CheckBox : public QCheckBox {
    Q_OBJECT
  public:
    CheckBox(const QString& caption, bool checked, QWidget* parent);

    bool value() const { return isChecked(); }
    void setValue(bool value);

  signals:
    void action();
};
