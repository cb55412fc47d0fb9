// The debug window: the HTTP log and the serial log.
#pragma once

#include "DefaultWindow.h"
#include "TextArea.h"

#include <QWidget>

class WDebug : public QWidget, public DefaultWindow<WDebug> {
    Q_OBJECT
  public:
    WDebug();
    ~WDebug() override;

    // Each log keeps only its newest text, so a tracker left running does not grow without end.
    static constexpr qsizetype logKept = 1024 * 1024;

    // the two logs keep their newest logKept characters
    TextArea* fWebResp;   // HTTP log
    TextArea* fseriallog; // raw serial text of each batch parsed while this window is shown

    void Open() {}
    void Close();

  protected:
    void closeEvent(QCloseEvent* event) override;
};
