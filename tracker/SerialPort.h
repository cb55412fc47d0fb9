// The receiver's serial port: 8 data bits, no parity, 1 stop bit, no flow control.
// Ports are the system's serial ports ordered by name, then the device paths listed in the
// environment variable FIXBEACON_SERIAL_PORTS (colon-separated), so that a virtual receiver
// such as a pseudo-terminal can be opened like a real one.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

class SerialPort : public QObject {
    Q_OBJECT
  public:
    explicit SerialPort(QObject* parent);

    // Names of the available ports, in the order open() indexes them.
    static QStringList ports();

    // Opens the port with this index in ports() with the current settings; a port that is
    // already open stays open unchanged and this reports success.
    bool open(int index);
    // Closes the port, discarding input not yet read (also what a device that went away sent).
    void close();
    bool isOpen() const { return port_.isOpen(); }
    // Whether the port with this index in ports() is the one that is open.
    bool isOpenAt(int index) const;
    // Takes effect at the next open.
    void setBaud(int baud) { baud_ = baud; }
    int baud() const { return baud_; }
    // All pending input, removed from the port; one character per byte.
    QString readAll();
    bool hasPendingInput() const {
        return (port_.isOpen() && port_.bytesAvailable() > 0) || !unread_.isEmpty();
    }

  signals:
    void dataAvailable();
    // The port was closed because its device went away. What the port had received and not handed
    // over is still pending input until the next open or close.
    void deviceLost();

  private:
    QSerialPort port_;
    QByteArray unread_;    // pending input of a port whose device went away
    QString openLocation_; // the device path of the open port
    int baud_ = 4800;
};
