// Resident memory of a tracker left reporting: every report's HTTP exchange goes into the debug
// window's log (hidden, as it is at start), which keeps only its newest text. A local server
// answers each report; the counters give the process's resident set in MB.
#include "HttpClient.h"
#include "Main.h"
#include "http_test_server.h"
#include "tracker_bench.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Answers every request with the same reply and closes; each connection is freed when closed
// (HttpTestServer keeps every request and connection for the tests to look at: after 20 000
// reports that would outweigh the tracker many times).
class ReplyServer {
  public:
    explicit ReplyServer(QByteArray reply) : reply_(std::move(reply)) {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* c = server_.nextPendingConnection()) {
                QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
                QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
                    request_ += c->readAll();
                    if (request_.contains("\r\n\r\n")) {
                        request_.clear();
                        c->write(reply_);
                        c->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1/cgi-bin/tracker.pl?=").arg(server_.serverPort());
    }

  private:
    QTcpServer server_;
    QByteArray reply_;
    QByteArray request_;
};

// Sends `reports` reports from the window, each waiting for its page; false if one never came.
bool report(Main* m, int reports) {
    int pages = 0;
    const QMetaObject::Connection counting =
        QObject::connect(m->TCPSocket1, &HttpClient::PageReceived, [&pages] { ++pages; });
    bool ok = true;
    for (int i = 0; i < reports && ok; ++i) {
        m->packer();
        ok = waitUntil([&pages, i] { return pages > i; }, 10000);
        // what the event loop does between events: closed sockets are freed
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QObject::disconnect(counting);
    return ok;
}

Main* reportingWindow(const ReplyServer& server) {
    Main* m = Main::instance();
    m->fserver->setText(server.base());
    m->CkPost->setValue(true);
    return m;
}

void shortReplies(benchmark::State& state) {
    ReplyServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nOK id=1\n");
    Main* m = reportingWindow(server);
    for (auto _ : state) {
        if (!report(m, int(state.range(0))))
            state.SkipWithError("a report got no page");
    }
    state.counters["rss_MB"] = residentMb();
    closeAll();
}

void megabyteReplies(benchmark::State& state) {
    // an HTML page of 1 MB in lines of 80 characters
    QByteArray page;
    for (int i = 0; page.size() < 1000000; ++i)
        page += QByteArray("<tr><td>") + QByteArray::number(i).rightJustified(8, '0') + "</td><td>" +
                QByteArray(56, 'x') + "</td></tr>\n";
    page.truncate(1000000);
    ReplyServer server("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + page);
    Main* m = reportingWindow(server);
    const double before = residentMb();
    for (auto _ : state) {
        if (!report(m, int(state.range(0))))
            state.SkipWithError("a report got no page");
    }
    const double after = residentMb();
    state.counters["rss_before_MB"] = before;
    state.counters["rss_MB"] = after;
    state.counters["growth_MB"] = after - before;
    closeAll();
}

BENCHMARK(shortReplies)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(megabyteReplies)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
