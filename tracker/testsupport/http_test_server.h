#pragma once
// A real HTTP server on 127.0.0.1 (ephemeral port) for the tests, run by the test's own event loop.
// It records every request's exact bytes and answers each connection with the next scripted reply.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

// Runs the event loop until `done()` holds or `ms` milliseconds have passed; returns done().
template <class Condition> bool waitUntil(Condition done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Runs the event loop for `ms` milliseconds, for checks that something does NOT happen.
inline void spin(int ms) {
    waitUntil([] { return false; }, ms);
}

class HttpTestServer {
  public:
    struct Reply {
        QByteArray bytes;
        bool close = true;  // close the connection after the reply
        QByteArray endless; // sent again and again after the reply, until sendAndClose
    };

    HttpTestServer() {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    ~HttpTestServer() {
        for (QTcpSocket* c : connections_) {
            c->abort();
        }
    }

    quint16 port() const { return server_.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

    // Replies for the following connections, in order; a connection without one is closed unanswered.
    void reply(QByteArray bytes, bool close = true) { replies_.push_back({std::move(bytes), close, {}}); }
    // A reply that never ends: `bytes`, then `piece` over and over as fast as it is read.
    void replyEndlessly(QByteArray bytes, QByteArray piece) {
        replies_.push_back({std::move(bytes), false, std::move(piece)});
    }
    // How many times the endless reply's piece has been sent on each connection.
    const std::vector<std::size_t>& piecesSent() const { return pieces_; }

    // The exact bytes of every complete request (up to its empty line), in order of arrival.
    const std::vector<QByteArray>& requests() const { return requests_; }
    // When each request was complete.
    const std::vector<std::chrono::steady_clock::time_point>& arrivals() const { return arrivals_; }
    bool waitForRequests(std::size_t n, int ms = 5000) {
        return waitUntil([&] { return requests_.size() >= n; }, ms);
    }

    // Sends more bytes on the connection of request `i` and closes it.
    void sendAndClose(std::size_t i, const QByteArray& bytes) {
        QTcpSocket* c = connections_.at(i);
        QObject::disconnect(streams_.at(i));
        c->write(bytes);
        c->disconnectFromHost();
    }

  private:
    void accept() {
        while (QTcpSocket* c = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(c, &QTcpSocket::readyRead, c, [this, c, buffer] {
                if (buffer->endsWith("\r\n\r\n")) {
                    c->readAll(); // nothing is expected after the request; ignore it
                    return;
                }
                buffer->append(c->readAll());
                if (const auto end = buffer->indexOf("\r\n\r\n"); end >= 0) {
                    buffer->truncate(end + 4);
                    answer(c, *buffer);
                }
            });
        }
    }

    void answer(QTcpSocket* c, const QByteArray& request) {
        arrivals_.push_back(std::chrono::steady_clock::now());
        requests_.push_back(request);
        connections_.push_back(c);
        Reply r;
        if (!replies_.empty()) {
            r = replies_.front();
            replies_.pop_front();
        }
        c->write(r.bytes);
        if (r.close) {
            c->disconnectFromHost();
        }
        const std::size_t i = pieces_.size();
        pieces_.push_back(0);
        streams_.emplace_back();
        if (!r.endless.isEmpty()) {
            // a piece more whenever the last is on its way, so that little waits in this process
            auto more = [this, c, i, piece = r.endless] {
                if (c->bytesToWrite() < piece.size()) {
                    c->write(piece);
                    ++pieces_[i];
                }
            };
            streams_.back() = QObject::connect(c, &QTcpSocket::bytesWritten, c, more);
            more();
        }
    }

    QTcpServer server_;
    std::deque<Reply> replies_;
    std::vector<QByteArray> requests_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::vector<QTcpSocket*> connections_; // owned by server_
    std::vector<std::size_t> pieces_;
    std::vector<QMetaObject::Connection> streams_;
};
