/*
 * Drives one QSerialPort for the receiver and reads its input as Latin-1 text, one character per
 * byte. Ports are addressed by index into a list that is enumerated afresh on every call. A port
 * opens with fixed framing and the stored baud rate. When the device reports a read or resource
 * error, the port is closed. The bytes it still held are kept in unread_, so that readAll() can
 * hand them over once after the close.
 */
#include "SerialPort.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <utility>

namespace {

struct PortEntry {
    QString name;
    QString location;
};

// The list is rebuilt on each call. The indexes used by ports(), open() and isOpenAt() therefore
// agree only while the devices and the environment variable stay the same between calls.
QList<PortEntry> portEntries() {
    QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    // Sorting by device path gives every call the same order for the same set of system ports.
    std::sort(system.begin(), system.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return a.systemLocation() < b.systemLocation();
    });
    QList<PortEntry> entries;
    for (const QSerialPortInfo& info : system)
        entries.push_back({info.portName(), info.systemLocation()});
    // Listed paths come after the system ports and are not checked against them. Each path serves
    // as both the shown name and the device path. Empty segments, such as those from "::" or a
    // trailing colon, are skipped.
    for (const QString& path : qEnvironmentVariable("FIXBEACON_SERIAL_PORTS").split(u':', Qt::SkipEmptyParts))
        entries.push_back({path, path});
    return entries;
}

} // namespace

SerialPort::SerialPort(QObject* parent) : QObject(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::dataAvailable);
    // A device that went away (unplugged, or the far end of a pseudo-terminal closed) reports
    // read errors on every turn of the event loop; close it instead of spinning.
    connect(
        &port_, &QSerialPort::errorOccurred, this,
        [this](QSerialPort::SerialPortError error) {
            // a report queued before the port was closed and opened again is stale
            if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen() &&
                port_.error() == error) {
                // The remaining input is read before close(), which clears unread_. It is stored
                // again afterwards, so the caller can still get it from readAll().
                QByteArray unread = port_.readAll();
                close();
                unread_ = std::move(unread);
                emit deviceLost();
            }
        },
        Qt::QueuedConnection);
}

QStringList SerialPort::ports() {
    QStringList names;
    for (const PortEntry& entry : portEntries())
        names << entry.name;
    return names;
}

bool SerialPort::open(int index) {
    // This returns true even when index names a different port from the open one.
    if (port_.isOpen())
        return true;
    // Bytes left from a lost device are dropped here, even if the index then proves invalid.
    unread_.clear();
    const QList<PortEntry> entries = portEntries();
    if (index < 0 || index >= entries.size())
        return false;
    port_.setPortName(entries[index].location);
    if (!port_.open(QIODevice::ReadWrite))
        return false;
    // Framing is applied after opening. The && chain stops at the first setting the port rejects,
    // and the port is then closed again.
    const bool set = port_.setBaudRate(baud_) && port_.setDataBits(QSerialPort::Data8) &&
                     port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
                     port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!set) {
        port_.close();
        return false;
    }
    // The path is kept rather than the index, so isOpenAt() still finds the open port after the
    // sorted list shifts.
    openLocation_ = entries[index].location;
    return true;
}

bool SerialPort::isOpenAt(int index) const {
    if (!port_.isOpen())
        return false;
    const QList<PortEntry> entries = portEntries();
    return index >= 0 && index < entries.size() && entries[index].location == openLocation_;
}

void SerialPort::close() {
    unread_.clear();
    if (!port_.isOpen())
        return;
    // clear() drops buffered input and output before the close. clearError() then resets error(),
    // so an error report still queued from before no longer matches it and is ignored.
    port_.clear();
    port_.close();
    port_.clearError();
}

QString SerialPort::readAll() {
    if (!port_.isOpen())
        return QString::fromLatin1(std::exchange(unread_, QByteArray()));
    return QString::fromLatin1(port_.readAll());
}
