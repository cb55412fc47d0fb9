// The main window "Trevolt 2.4": serial port control, position fields and report controls.
#pragma once

#include "CheckBox.h"
#include "ClickLabel.h"
#include "DefaultWindow.h"
#include "RadioButton.h"
#include "SerialPort.h"
#include "TextArea.h"
#include "Timer.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QString>

class HttpClient;

class Main : public QMainWindow, public DefaultWindow<Main> {
    Q_OBJECT
  public:
    Main();
    ~Main() override;

    // window state
    QString serialbuff; // serial text received and not yet parsed
    QString eol;        // line separator of the serial text
    bool goingup = false;
    bool goingdown = false;
    bool goingleft = false;
    bool goingright = false;

    // controls, in creation order; the window owns them
    TextArea* EditField1;
    QLineEdit* flat;
    QLineEdit* flon;
    QLineEdit* ftime;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QLineEdit* fserver;
    QLineEdit* furl;
    QLineEdit* Fid;
    QLabel* StaticText4;
    HttpClient* TCPSocket1 = nullptr; // made by setupReport()
    SerialPort* Serial1;
    QPushButton* PushButton4;
    QPushButton* PushButton6;
    QListWidget* ListBox1;
    QLineEdit* portmess;
    QPushButton* PushButton8;
    QPushButton* PushButton7;
    QPushButton* bclear;
    Timer* Timer1;
    ClickLabel* cUp;
    ClickLabel* cDwn;
    QLineEdit* flattag;
    QLineEdit* flontag;
    QLineEdit* ftimetag;
    QLineEdit* fidtag;
    QLineEdit* flatd;
    QLineEdit* flond;
    QPushButton* PushButton3;
    CheckBox* CkPost;
    CheckBox* ckorlix;
    QPushButton* PushButton9;
    QPushButton* PushButton10;
    QLabel* StaticText5;
    RadioButton* r4800;
    CheckBox* cktest;
    Timer* timerdebug;
    CheckBox* CkKill;
    QFrame* Separator1;
    QLabel* StaticText6;
    ClickLabel* StaticText7;
    ClickLabel* StaticText8;

    // window events
    void Open();
    void Close();

    // serial intake and parsing
    void PushButton6_Action();
    void PushButton8_Action();
    void PushButton7_Action();
    void r4800_Action();
    void Serial1_DataAvailable();
    void Timer1_Action();
    void parser();
    void NmeaParser(const QString& line);
    void gpsparser();
    void PushButton3_Action();
    void bclear_Action();
    bool StaticText7_MouseDown(int x, int y);

    // report building and posting, presets, unit id (MainReport.cpp)
    void setupReport();
    void packer();
    void PushButton4_Action();
    void PushButton9_Action();
    void PushButton10_Action();
    bool StaticText8_MouseDown(int x, int y);
    bool cUp_MouseDown(int x, int y);
    bool cDwn_MouseDown(int x, int y);
    void TCPSocket1_Connected();
    bool TCPSocket1_SendProgress(int bytesSent, int bytesLeft);
    void TCPSocket1_HeadersReceived(const QString& headers, int httpStatus);
    void TCPSocket1_ReceiveProgress(int bytesReceived, int totalBytes);
    void TCPSocket1_PageReceived(const QString& url, int httpStatus, const QString& headers,
                                 const QString& content);
    void TCPSocket1_Error(int code);

    // test simulation (MainReport.cpp)
    void cktest_Action();
    void timerdebug_Action();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void parsePendingBatch();
    void portLost();

    bool overflowShown_ = false; // the "serial overflow" box is up; input waits in the port
    bool lostUnderBox_ = false;  // the port's device went away while the box was up
};
