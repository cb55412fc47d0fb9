#pragma once

#include "HttpResponseParser.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>

class QTcpSocket;

// A small HTTP/1.0 client: one GET at a time, every step reported by a signal on the thread that
// owns the client. Get returns at once. The page is read until the server closes the connection,
// or until its header block has grown past the parser's limit, which drops the connection.
// No credentials are sent and no redirect is followed.
class HttpClient : public QObject {
    Q_OBJECT
  public:
    // Codes raised by Error, for failures before the connection stands.
    enum ErrorCode {
        ConnectionRefused = 1,
        HostNotFound = 2,
        NetworkUnreachable = 3,
        TimedOut = 4,
        BadPort = 5,
        OtherFailure = 6,
    };

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Starts a GET of `url`; one still in progress is dropped without any further signal.
    void Get(const QString& url);
    // From the next GET on, PageReceived carries only the newest `bytes` of the body, and no more
    // of it is held while it arrives; ReceiveProgress still counts every byte.
    void keepNewestBody(std::size_t bytes);

  signals:
    void Connected();
    void SendProgress(qint64 sent, qint64 left);
    void HeadersReceived(const QString& headers, int status);
    void ReceiveProgress(qint64 received, qint64 total);
    void PageReceived(const QString& url, int status, const QString& headers, const QByteArray& body);
    void Error(int code);

  private:
    void abandon();
    void dropSocket();
    void fail(int code);
    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onSocketError();
    void finishPage();
    void endPage();

    QTcpSocket* socket_ = nullptr; // a child of this client; dropSocket() lets go of it early
    bool connected_ = false;
    unsigned generation_ = 0; // bumped by every new GET, so a handler's own GET stops the old one
    QString url_;
    QByteArray request_;
    qint64 sent_ = 0;
    std::size_t bodyKept_ = SIZE_MAX;
    HttpResponseParser response_;
};
