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

    // the two logs keep their newest 1 MiB of text
    TextArea* fWebResp;   // HTTP log
    TextArea* fseriallog; // raw serial text of each batch parsed while this window is shown

    void Open() {}
    void Close();

  protected:
    void closeEvent(QCloseEvent* event) override;
};
