// Large replies to one report. A server on its own thread sends a reply of the given size in MB as
// fast as the window reads it, then closes:
// - peakMemory: lines of 80 characters, debug window hidden; the counters give the resident set
//   before, at its peak and after the page, in MB;
// - answerAfterReply: one line without a break, or empty lines, with the debug window shown during
//   the reply or shown only after it; the time is from the server's close until the window has
//   logged the page, painted the debug window at the log's end and handled an event posted at
//   the close.
#include "HttpClient.h"
#include "Main.h"
#include "WDebug.h"
#include "http_test_server.h"
#include "tracker_bench.h"

#include <QScrollBar>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0;
}

// The peak resident set counts from here on.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Answers one request with a 200 header and `bytes` bytes of body, made of `piece` over and over.
class StreamServer {
  public:
    StreamServer(std::string piece, std::int64_t bytes)
        : piece_(std::move(piece)), bytes_(bytes), listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(listener_.get(), 1) == 0 &&
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StreamServer() {
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/p?=").arg(port_); }
    bool closed() const { return closed_.load(); }
    std::chrono::steady_clock::time_point closedAt() const { return closedAt_; }

  private:
    void serve() {
        const Fd connection(::accept(listener_.get(), nullptr, nullptr));
        if (connection.get() < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, std::size_t(n));
        }
        bool ok = sendAll(connection.get(), "HTTP/1.0 200 OK\r\n\r\n");
        for (std::int64_t left = bytes_; ok && left > 0; left -= std::int64_t(piece_.size()))
            ok = sendAll(connection.get(), std::string_view(piece_).substr(0, std::size_t(left)));
        ::shutdown(connection.get(), SHUT_WR);
        closedAt_ = std::chrono::steady_clock::now();
        closed_ = true;
        // the client reads to the end and closes its side
        while (::recv(connection.get(), buffer, sizeof buffer, 0) > 0) {
        }
    }

    static bool sendAll(int fd, std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data.remove_prefix(std::size_t(n));
        }
        return true;
    }

    const std::string piece_;
    const std::int64_t bytes_;
    Fd listener_;
    quint16 port_ = 0;
    std::atomic<bool> closed_{false};
    std::chrono::steady_clock::time_point closedAt_;
    std::thread thread_;
};

// Sends one report to `server` and runs the event loop until its page is in the log and
// `answered()` holds; false if that took longer than `ms`.
template <class Answered> bool reportTo(const StreamServer& server, Answered answered, int ms) {
    Main* m = Main::instance();
    m->fserver->setText(server.base());
    m->CkPost->setValue(true);
    bool paged = false;
    const QMetaObject::Connection paging =
        QObject::connect(m->TCPSocket1, &HttpClient::PageReceived, [&paged] { paged = true; });
    m->packer();
    const bool ok = waitUntil([&] { return answered() && paged; }, ms);
    QObject::disconnect(paging);
    return ok;
}

void peakMemory(benchmark::State& state) {
    std::string lines;
    for (int i = 0; lines.size() < 64 * 1024; ++i)
        lines += std::to_string(100000000 + i) + std::string(70, 'x') + "\n";
    Main::instance();
    QCoreApplication::processEvents();
    const double before = statusMb("VmRSS:");
    for (auto _ : state) {
        const std::int64_t bytes = state.range(0) * 1000000;
        StreamServer server(lines, bytes);
        const std::size_t lastPiece = std::size_t((bytes - 1) % std::int64_t(lines.size()) + 1);
        const QString end = QString::fromStdString(lines.substr(lastPiece - 16, 16));
        resetPeak();
        if (!reportTo(
                server, [] { return true; }, 600000) ||
            !WDebug::instance()->fWebResp->text().endsWith(end))
            state.SkipWithError("no page in the log");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_MB"] = statusMb("VmHWM:");
    state.counters["rss_after_MB"] = statusMb("VmRSS:");
    closeAll();
}

void answerAfterReply(benchmark::State& state) {
    const bool shownLater = state.range(1) != 0;
    const char filler = state.range(2) != 0 ? '\n' : 'x';
    for (auto _ : state) {
        Main::instance();
        WDebug* debug = WDebug::instance();
        debug->setVisible(!shownLater);
        QCoreApplication::processEvents();
        StreamServer server(std::string(64 * 1024, filler), state.range(0) * 1000000);
        // an event posted the moment the reply ends, as a click at that moment would be
        bool posted = false;
        bool answered = false;
        const bool ok = reportTo(
            server,
            [&] {
                if (!posted && server.closed()) {
                    posted = true;
                    QMetaObject::invokeMethod(
                        Main::instance(), [&answered] { answered = true; }, Qt::QueuedConnection);
                }
                return answered;
            },
            3600000);
        if (shownLater)
            debug->show();
        // the end of the log in view, where the reply is
        QScrollBar* scroll = debug->fWebResp->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        debug->repaint();
        QCoreApplication::processEvents();
        const std::chrono::duration<double> answer = std::chrono::steady_clock::now() - server.closedAt();
        if (!ok || !debug->fWebResp->text().endsWith(QString(16, QLatin1Char(filler))))
            state.SkipWithError("no page in the log");
        state.SetIterationTime(answer.count());
        closeAll();
    }
}

BENCHMARK(peakMemory)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);
// MB, debug window shown later, empty lines instead of one line
BENCHMARK(answerAfterReply)
    ->Args({12, 0, 0})
    ->Args({12, 1, 0})
    ->Args({12, 0, 1})
    ->Args({12, 1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
