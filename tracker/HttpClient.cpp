/*
 * Runs one GET over a QTcpSocket and turns each socket event into a signal. Get builds the request
 * and connects; onConnected writes it; onBytesWritten and onReadyRead report progress and feed the
 * response parser; the close, or an error after connecting, ends the page through finishPage and
 * endPage. Failures before the connection stands go through fail to Error. Every path that ends a
 * GET calls abandon first, and each handler that emits checks generation_ afterwards, because a
 * slot connected to these signals may start a new Get at once.
 */
#include "HttpClient.h"

#include "HttpRequest.h"

#include <QTcpSocket>

namespace {

// The most a socket reads at once.
constexpr qint64 readPiece = 64 * 1024;

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

HttpClient::~HttpClient() {
    dropSocket();
}

void HttpClient::dropSocket() {
    if (!socket_) {
        return;
    }
    // Disconnecting first keeps abort and the later deletion from calling back into this client,
    // such as a disconnected signal reaching finishPage for a request already dropped.
    socket_->disconnect();
    socket_->abort();
    // It may be the sender of the signal being handled right now.
    socket_->deleteLater();
    socket_ = nullptr;
}

void HttpClient::abandon() {
    // A new generation makes any queued failure, and any handler still on the stack, see that its
    // GET is gone.
    ++generation_;
    dropSocket();
    connected_ = false;
    // A fresh parser takes the current bodyKept_, which is why keepNewestBody only affects the
    // next GET.
    response_ = HttpResponseParser(bodyKept_);
}

void HttpClient::keepNewestBody(std::size_t bytes) {
    bodyKept_ = bytes;
}

void HttpClient::Get(const QString& url) {
    abandon();
    url_ = url;
    const HttpRequest request = HttpRequest::fromUrl(url.toUtf8().toStdString());
    request_ = QByteArray::fromStdString(request.bytes());
    sent_ = 0;

    socket_ = new QTcpSocket(this);
    QTcpSocket* s = socket_;
    // what a fast server sends waits in the system's buffers, not in the program's memory
    s->setReadBufferSize(readPiece);
    connect(s, &QTcpSocket::connected, this, &HttpClient::onConnected);
    connect(s, &QTcpSocket::bytesWritten, this, &HttpClient::onBytesWritten);
    connect(s, &QTcpSocket::readyRead, this, &HttpClient::onReadyRead);
    connect(s, &QTcpSocket::errorOccurred, this, &HttpClient::onSocketError);
    connect(s, &QTcpSocket::disconnected, this, &HttpClient::finishPage);

    // A port over 65535 gives BadPort; an empty host, as from a URL that starts with '/', gives
    // HostNotFound.
    if (!request.portValid || request.host.empty()) {
        // Reported from the event loop, as every other outcome: the caller's code runs to its end first.
        const unsigned generation = generation_;
        const int code = request.portValid ? HostNotFound : BadPort;
        QMetaObject::invokeMethod(
            this,
            [this, generation, code] {
                if (generation == generation_) {
                    fail(code);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    s->connectToHost(QString::fromStdString(request.host), request.port);
}

void HttpClient::fail(int code) {
    // Resetting before the signal lets an Error handler call Get straight away.
    abandon();
    emit Error(code);
}

void HttpClient::onConnected() {
    connected_ = true;
    const unsigned generation = generation_;
    emit Connected();
    // A Connected handler that called Get has replaced the socket, so the old request must not be
    // written to it.
    if (generation != generation_) {
        return;
    }
    socket_->write(request_);
}

void HttpClient::onBytesWritten(qint64 bytes) {
    sent_ += bytes;
    // Left is what remains of the request: 12 bytes sent of a 60-byte request gives 48 left.
    emit SendProgress(sent_, request_.size() - sent_);
}

void HttpClient::onReadyRead() {
    if (!socket_) {
        return;
    }
    const QByteArray data = socket_->readAll();
    if (data.isEmpty()) {
        return;
    }
    // Compared before and after the feed, so HeadersReceived fires once, for the piece that
    // completes the block.
    const bool hadHeaders = response_.headersComplete();
    const std::uint64_t bodyBefore = response_.bodySize();
    response_.feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    // The parser drops everything once the block is too long, so the page ends at once with status
    // 0, no headers and an empty body.
    if (response_.headerBlockTooLong()) {
        endPage();
        return;
    }
    const unsigned generation = generation_;
    if (!hadHeaders && response_.headersComplete()) {
        emit HeadersReceived(QString::fromStdString(response_.headers()), response_.status());
        if (generation != generation_) {
            return;
        }
    }
    // A piece that only finished the headers adds no body and raises no progress; total is 0
    // without a Content-length.
    if (response_.bodySize() > bodyBefore) {
        emit ReceiveProgress(static_cast<qint64>(response_.bodySize()), response_.contentLength());
    }
}

void HttpClient::onSocketError() {
    if (!socket_) {
        return;
    }
    if (connected_) {
        // Lost or closed after the connection stood: the page ends with what arrived.
        finishPage();
        return;
    }
    switch (socket_->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefused);
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFound);
        break;
    case QAbstractSocket::NetworkError:
        fail(NetworkUnreachable);
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimedOut);
        break;
    default:
        fail(OtherFailure);
        break;
    }
}

void HttpClient::finishPage() {
    // Reached from disconnected and from errors after connecting; a close before the connection
    // stood, or one after the socket was dropped, is ignored here.
    if (!socket_ || !connected_) {
        return;
    }
    const unsigned generation = generation_;
    // Bytes still buffered in the socket are taken first; a HeadersReceived handler raised there
    // may start a new GET.
    onReadyRead();
    if (generation != generation_) {
        return;
    }
    endPage();
}

void HttpClient::endPage() {
    // A server that closes inside the header block, or whose header block is too long, leaves no
    // status and no headers.
    const bool complete = response_.headersComplete();
    const int status = complete ? response_.status() : 0;
    const QString headers = complete ? QString::fromStdString(response_.headers()) : QString();
    // Copied before abandon, which replaces the parser that holds these bytes; url_ survives
    // abandon and still names this GET.
    const QByteArray body(response_.body().data(), qsizetype(response_.body().size()));
    abandon();
    emit PageReceived(url_, status, headers, body);
}
