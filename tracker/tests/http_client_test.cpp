// The HTTP/1.0 client: URL split and request bytes, response parsing, and whole exchanges with a
// real server on 127.0.0.1.
#include "HttpClient.h"
#include "HttpRequest.h"
#include "HttpResponseParser.h"
#include "http_test_server.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Every request carries these lines between the request line and the Host line, in this order.
const std::string fixedHeaders = "Accept: */*\r\nAccept-Language: en\r\n";

// In the cases below, port falls back to 80 when its text is missing, zero, not a number or too
// large. portValid is false only for numbers above 65535.
struct UrlCase {
    std::string url, host;
    int port;
    bool portValid;
    std::string hostHeader, target;
};

// The cases show how a URL splits. Whatever precedes "://" is dropped, even "ftp". A URL without
// it is read as host and path. The Host header keeps the port text as written. An empty path
// becomes "/". The last case shows that the host text ends at its first ':'. It also shows that a
// CR LF in the Host header is percent-encoded, so it cannot start a new header line.
TEST(HttpRequestTest, SplitsUrlsAndWritesTheExactRequest) {
    const UrlCase cases[] = {
        {"http://127.0.0.1/set?=&r0=38.81325&r1=-77.14467&i0=123519&s0=1", "127.0.0.1", 80, true, "127.0.0.1",
         "/set?=&r0=38.81325&r1=-77.14467&i0=123519&s0=1"},
        {"http://tracker.example:8080/cgi-bin/tracker.pl?=&id=1", "tracker.example", 8080, true,
         "tracker.example:8080", "/cgi-bin/tracker.pl?=&id=1"},
        {"127.0.0.1:81/p", "127.0.0.1", 81, true, "127.0.0.1:81", "/p"},
        {"http://h:0/x", "h", 80, true, "h:0", "/x"},
        {"http://h:/x", "h", 80, true, "h:", "/x"},
        {"http://h:abc/x", "h", 80, true, "h:abc", "/x"},
        {"http://h:65535", "h", 65535, true, "h:65535", "/"},
        {"http://h:65536/", "h", 80, false, "h:65536", "/"},
        {"http://h:99999999999999999999/", "h", 80, false, "h:99999999999999999999", "/"},
        {"http://h", "h", 80, true, "h", "/"},
        {"ftp://a://b/c", "a", 80, true, "a:", "//b/c"},
        {"", "", 80, true, "", "/"},
        // Only bytes that would break the request line are encoded; '%', '?', '&', '#' stay.
        {"http://h/set?=&id=a b", "h", 80, true, "h", "/set?=&id=a%20b"},
        {"http://h/q?=\"<>\\^`{|}%#&x=\t\r\n\x7f\xc3\xa9", "h", 80, true, "h",
         "/q?=%22%3C%3E%5C%5E%60%7B%7C%7D%#&x=%09%0D%0A%7F%C3%A9"},
        {"http://h x\r\nY: z/p", "h x\r\nY", 80, true, "h%20x%0D%0AY:%20z", "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpRequest r = HttpRequest::fromUrl(c.url);
        EXPECT_EQ(r.host, c.host);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.portValid, c.portValid);
        EXPECT_EQ(r.hostHeader, c.hostHeader);
        EXPECT_EQ(r.target, c.target);
        // The whole request is compared byte for byte, so any change to header order or line
        // endings fails every case.
        EXPECT_EQ(r.bytes(),
                  "GET " + c.target + " HTTP/1.0\r\n" + fixedHeaders + "Host: " + c.hostHeader + "\r\n\r\n");
    }
}

// Expected result of parsing one response. headers holds the lines after the status line, each
// ending rewritten to CR LF. contentLength is 0 when the header is missing, negative or too large.
// The header name matches in any letter case.
struct ResponseCase {
    const char* name;
    std::string bytes;
    bool complete;
    int status;
    std::string headers;
    std::int64_t contentLength;
    std::string body;
};

// The body is everything after the header block, whatever Content-Length says ("hello world"
// against 5). A bare LF ends a line just as CR LF does. An empty first line ends the block at
// once, which leaves status 0 and the rest as body.
TEST(HttpResponseParserTest, ReadsStatusHeadersAndBodyInAnyPieces) {
    const ResponseCase cases[] = {
        {"crlf", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX: y\r\n\r\nhello world", true, 200,
         "Content-Length: 5\r\nX: y\r\n", 5, "hello world"},
        {"bare lf", "HTTP/1.0 404 Not Found\nContent-length:12\n\nmissing\n\nx", true, 404,
         "Content-length:12\r\n", 12, "missing\n\nx"},
        {"mixed", "HTTP/1.1 301 Moved\r\nLocation: /x\n\r\nbody", true, 301, "Location: /x\r\n", 0, "body"},
        {"no second word", "HTTP/1.0\r\n\r\nb", true, 0, "", 0, "b"},
        {"word not a number", "HTTP/1.0 OK\r\n\r\n", true, 0, "", 0, ""},
        {"extra spaces", "HTTP/1.0   201 Created\r\n\r\n", true, 201, "", 0, ""},
        {"status too large", "HTTP/1.0 99999999999 x\r\n\r\n", true, 0, "", 0, ""},
        {"bad length", "HTTP/1.0 200 OK\r\ncontent-LENGTH: -3\r\n\r\n", true, 200, "content-LENGTH: -3\r\n",
         0, ""},
        {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", true, 200,
         "Content-Length: 99999999999999999999\r\n", 0, ""},
        {"first length counts", "HTTP/1.0 200\r\nContent-Length: 2\r\nContent-Length: 9\r\n\r\n", true, 200,
         "Content-Length: 2\r\nContent-Length: 9\r\n", 2, ""},
        {"empty first line", "\r\nHTTP/1.0 200 OK\r\n\r\n", true, 0, "", 0, "HTTP/1.0 200 OK\r\n\r\n"},
        {"unfinished block", "HTTP/1.0 200 OK\r\nServer: x\r\n", false, 200, "Server: x\r\n", 0, ""},
        {"nothing", "", false, 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is fed in one piece, one byte at a time and in 3-byte pieces. A line ending or
        // the blank line split across pieces must give the same result.
        for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{3}}) {
            HttpResponseParser p;
            for (std::size_t i = 0; i < c.bytes.size(); i += piece) {
                p.feed(std::string_view(c.bytes).substr(i, piece));
            }
            EXPECT_EQ(p.headersComplete(), c.complete);
            EXPECT_EQ(p.status(), c.status);
            EXPECT_EQ(p.headers(), c.headers);
            EXPECT_EQ(p.contentLength(), c.contentLength);
            EXPECT_EQ(p.body(), c.body);
        }
    }
}

// The 64 KiB limit counts the whole header block, including the status line and the final empty
// line. A block of exactly 65536 bytes parses; 65537 bytes does not.
TEST(HttpResponseParserTest, HeaderBlockIsCappedAt64KiB) {
    const std::string status = "HTTP/1.0 200 OK\r\n";
    // A header block of `size` bytes: the status line, one long header line, the empty line.
    auto block = [&](std::size_t size) {
        // The status line, the "X: " prefix and the two CR LFs are subtracted, so block(65536) is
        // exactly 65536 bytes long.
        return status + "X: " + std::string(size - status.size() - 3 - 4, 'a') + "\r\n\r\n";
    };
    const struct {
        const char* name;
        std::string bytes;
        bool tooLong;
    } cases[] = {
        {"exactly 64 KiB", block(65536) + "body", false},
        {"one byte more", block(65537) + "body", true},
        {"no end in sight", status + std::string(200000, 'h'), true},
        {"64 KiB without its end yet", status + std::string(65536 - status.size(), 'h'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is fed whole, byte by byte and in 4 KiB pieces. The limit must hold however
        // the byte that crosses it arrives.
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{4096}}) {
            HttpResponseParser p;
            for (std::size_t i = 0; i < c.bytes.size(); i += piece) {
                p.feed(std::string_view(c.bytes).substr(i, piece));
            }
            EXPECT_EQ(p.headerBlockTooLong(), c.tooLong);
            // Once the block is too long, the parser reports nothing it had read: no status,
            // headers or body.
            if (c.tooLong) {
                EXPECT_FALSE(p.headersComplete());
                EXPECT_EQ(p.status(), 0);
                EXPECT_EQ(p.headers(), "");
                EXPECT_EQ(p.body(), "");
            } else if (p.headersComplete()) {
                EXPECT_EQ(p.status(), 200);
                EXPECT_EQ(p.body(), "body");
            }
        }
    }
}

// Records the client's signals as one line each.
class Recorder {
  public:
    // Each signal appends one line to text. Only PageReceived and Error count toward ends, so ends
    // shows how many exchanges finished and whether any finished twice.
    explicit Recorder(HttpClient& client) {
        QObject::connect(&client, &HttpClient::Connected, [this] { add("connected"); });
        QObject::connect(&client, &HttpClient::SendProgress,
                         [this](qint64 sent, qint64 left) { add("send " + n(sent) + " " + n(left)); });
        QObject::connect(&client, &HttpClient::HeadersReceived, [this](const QString& h, int status) {
            add("headers " + n(status) + " [" + h.toStdString() + "]");
        });
        QObject::connect(&client, &HttpClient::ReceiveProgress,
                         [this](qint64 got, qint64 total) { add("receive " + n(got) + " " + n(total)); });
        QObject::connect(&client, &HttpClient::PageReceived,
                         [this](const QString& url, int status, const QString& h, const QByteArray& body) {
                             add("page " + url.toStdString() + " " + n(status) + " [" + h.toStdString() +
                                 "] " + body.toStdString());
                             ++ends;
                         });
        QObject::connect(&client, &HttpClient::Error, [this](int code) {
            add("error " + n(code));
            ++ends;
        });
    }
    std::string text;
    int ends = 0;

  private:
    static std::string n(qint64 v) { return std::to_string(v); }
    void add(const std::string& line) { text += line + "\n"; }
};

// Joins "receive" lines, whose number depends on how the bytes were split in transit, into the last one.
std::string withoutIntermediateProgress(const std::string& text) {
    std::string out;
    std::string pending;
    std::size_t start = 0;
    while (start < text.size()) {
        // Each line is taken with its newline, since Recorder ends every line with one.
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        // Each "receive" line replaces the one held before it. The held line is written out just
        // before the next line of another kind, or at the end. Example: "receive 3 0", "receive 5
        // 0", "page x" becomes "receive 5 0", "page x".
        if (line.rfind("receive ", 0) == 0) {
            pending = line;
            continue;
        }
        out += pending + line;
        pending.clear();
    }
    return out + pending;
}

// With HTTP/1.0 the page is read until the server closes. The body is "hello" although
// Content-Length says 2, so the last progress line reports 5 of 2.
TEST(HttpClientTest, WholeExchangeReadsUntilTheServerCloses) {
    HttpTestServer server;
    // The length header says 2, but the page is everything up to the close.
    server.reply("HTTP/1.0 200 OK\r\nContent-length: 2\r\n\r\nhello");
    HttpClient client;
    Recorder rec(client);
    // The space goes out as %20 in the request line, while PageReceived reports the URL as it was
    // given.
    const QString url = server.base() + "/set?=&r0=1 2";
    client.Get(url);
    // Get() only starts the exchange. Every signal comes from the event loop, so none has fired
    // when Get() returns.
    EXPECT_EQ(rec.text, ""); // nothing happens before the event loop runs
    ASSERT_TRUE(waitUntil([&] { return rec.ends == 1; }));
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = "GET /set?=&r0=1%202 HTTP/1.0\r\n" + fixedHeaders +
                                "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
    EXPECT_EQ(server.requests()[0].toStdString(), request);
    EXPECT_EQ(withoutIntermediateProgress(rec.text),
              "connected\nsend " + std::to_string(request.size()) +
                  " 0\nheaders 200 [Content-length: 2\r\n]\nreceive 5 2\npage " + url.toStdString() +
                  " 200 [Content-length: 2\r\n] hello\n");
}

// A failure before connecting emits Error alone, with no Connected or page line. The cases give
// code 1 for a port with no listener, 2 for an empty host and 5 for a port above 65535.
TEST(HttpClientTest, FailuresBeforeConnectingRaiseErrorOnly) {
    quint16 closedPort;
    {
        // The server is destroyed at the end of this block. That leaves a local port that was free
        // a moment ago and now has no listener.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress(QHostAddress::LocalHost), 0));
        closedPort = s.serverPort();
    }
    const std::pair<QString, std::string> cases[] = {
        {"http://127.0.0.1:" + QString::number(closedPort) + "/x", "error 1\n"},
        {"http:///set?=", "error 2\n"},
        {"http://127.0.0.1:70000/x", "error 5\n"},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url.toStdString());
        HttpClient client;
        Recorder rec(client);
        client.Get(url);
        EXPECT_EQ(rec.text, "");
        ASSERT_TRUE(waitUntil([&] { return rec.ends == 1; }));
        // The loop runs a little longer so that any signal after the first end would show up in
        // text.
        spin(50);
        EXPECT_EQ(rec.text, expected);
    }
}

// A close inside the header block still ends with PageReceived, with status 0, no headers and an
// empty body. No "headers" or "receive" line comes before it.
TEST(HttpClientTest, ServerClosingBeforeAnyHeaderEndsAnEmptyPage) {
    HttpTestServer server;
    server.reply("HTTP/1.0 200 OK\r\nServer: half"); // header block never finished
    HttpClient client;
    Recorder rec(client);
    const QString url = server.base() + "/";
    client.Get(url);
    ASSERT_TRUE(waitUntil([&] { return rec.ends == 1; }));
    EXPECT_EQ(rec.text, "connected\nsend " + std::to_string(server.requests().at(0).size()) + " 0\npage " +
                            url.toStdString() + " 0 [] \n");
}

// A server that sends header bytes without end: past 64 KiB the client drops the connection and
// ends the page as for a server that closed inside its header block.
TEST(HttpClientTest, EndlessHeaderBlockEndsAnEmptyPage) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTcpSocket* peer = nullptr;
    bool dropped = false;
    qint64 streamed = 0;
    // The server writes the status line once the request arrives. It then writes one header line
    // each time the previous write has drained. This stops when the client drops the connection or
    // 16 MiB have been sent.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::disconnected, [&] { dropped = true; });
        QObject::connect(peer, &QTcpSocket::readyRead, [&] {
            peer->readAll();
            if (streamed == 0) {
                streamed += peer->write("HTTP/1.0 200 OK\r\n");
            }
        });
        // a header line of 1 KiB after each written piece, for at most 16 MiB
        QObject::connect(peer, &QTcpSocket::bytesWritten, [&] {
            if (!dropped && streamed < 16 * 1024 * 1024 && peer->bytesToWrite() == 0) {
                // Each filler line is 10 + 1012 + 2 = 1024 bytes.
                streamed += peer->write("X-Filler: " + QByteArray(1012, 'f') + "\r\n");
            }
        });
    });
    HttpClient client;
    Recorder rec(client);
    const QString url = "http://127.0.0.1:" + QString::number(server.serverPort()) + "/";
    client.Get(url);
    // The timeout is longer because more than 64 KiB must stream before the client gives up.
    ASSERT_TRUE(waitUntil([&] { return rec.ends == 1; }, 20000));
    EXPECT_NE(rec.text.find("\npage " + url.toStdString() + " 0 [] \n"), std::string::npos) << rec.text;
    EXPECT_EQ(rec.text.find("headers"), std::string::npos);
    EXPECT_EQ(rec.text.find("receive"), std::string::npos);
    EXPECT_TRUE(waitUntil([&] { return dropped; }));
    // The server must have sent more than the limit, which shows the cap ended the exchange.
    EXPECT_GT(streamed, qint64(HttpResponseParser::maxHeaderBlock));
}

// A second Get() while the first is still receiving drops the first without any signal for it.
// Later bytes on the old connection never appear, and neither does a page for its URL.
TEST(HttpClientTest, NewGetAbandonsTheOneInProgressSilently) {
    HttpTestServer server;
    // Passing false keeps this connection open until sendAndClose() is called below.
    server.reply("HTTP/1.0 200 OK\r\n\r\nfirst", false); // never closes by itself
    server.reply("HTTP/1.0 200 OK\r\n\r\nsecond");
    HttpClient client;
    Recorder rec(client);
    client.Get(server.base() + "/1");
    // This waits until the first body's five bytes have arrived, so the second Get() interrupts a
    // live transfer.
    ASSERT_TRUE(waitUntil([&] { return rec.text.find("receive 5 0") != std::string::npos; }));
    client.Get(server.base() + "/2");
    ASSERT_TRUE(waitUntil([&] { return rec.ends == 1; }));
    // More bytes are sent on the first connection and then it is closed. The spin below gives any
    // stray signal time to arrive.
    server.sendAndClose(0, "late");
    spin(200);
    EXPECT_EQ(rec.ends, 1);
    EXPECT_EQ(rec.text.find("late"), std::string::npos);
    EXPECT_EQ(rec.text.find("page " + server.base().toStdString() + "/1"), std::string::npos);
    EXPECT_NE(rec.text.find("page " + server.base().toStdString() + "/2 200 [] second\n"), std::string::npos);
}

// A Get() started from a HeadersReceived handler replaces the exchange in progress. The first
// page's "one" is never reported, and only /again ends.
TEST(HttpClientTest, HandlerMayStartTheNextGet) {
    HttpTestServer server;
    server.reply("HTTP/1.0 200 OK\r\n\r\none");
    server.reply("HTTP/1.0 200 OK\r\n\r\ntwo");
    HttpClient client;
    Recorder rec(client);
    QObject::connect(&client, &HttpClient::HeadersReceived, [&] {
        // Checking the request count stops the handler from starting a third Get() when the
        // headers of /again arrive.
        if (server.requests().size() == 1) {
            client.Get(server.base() + "/again");
        }
    });
    client.Get(server.base() + "/first");
    ASSERT_TRUE(waitUntil([&] { return rec.ends == 1; }));
    spin(100);
    EXPECT_EQ(rec.ends, 1);
    EXPECT_EQ(rec.text.find("one"), std::string::npos);
    EXPECT_NE(rec.text.find("/again 200 [] two"), std::string::npos);
}

} // namespace
