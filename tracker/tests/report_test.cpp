// Report building and posting through the real window: exact request bytes at a real server on
// 127.0.0.1, the HTTP log of whole exchanges, presets, unit id buttons, and a receiver on a
// pseudo-terminal reaching the server as one GET per batch.
#include "HttpClient.h"
#include "ReportUrl.h"
#include "WindowTest.h"
#include "http_test_server.h"

#include <QTcpServer>
#include <QTextBlock>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

class ReportTest : public WindowTest {
  protected:
    QString log() const { return WDebug::instance()->fWebResp->text(); }

    // The request the window sends to `server` for a path with its query.
    QByteArray request(const HttpTestServer& s, const QByteArray& target) const {
        return "GET " + target + " HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nHost: 127.0.0.1:" +
               QByteArray::number(s.port()) + "\r\n\r\n";
    }

    void position(const char* latd, const char* lond, const char* time, const char* id) {
        m->flatd->setText(latd);
        m->flond->setText(lond);
        m->ftime->setText(time);
        m->Fid->setText(id);
    }

    HttpTestServer server;
};

TEST_F(ReportTest, PackerSendsEitherFormExactly) {
    const struct {
        bool orlix;
        const char* id;
        const char* target;
        const char* tags[4]; // fidtag, flattag, flontag, ftimetag
    } cases[] = {
        {true, "1", "/set?=&r0=38.81325&r1=-77.14467&i0=123519&s0=1", {"&s0=", "&r0=", "&r1=", "&i0="}},
        {false,
         "1",
         "/cgi-bin/tracker.pl?=&id=1&lat=38.81325&lon=-77.14467&time=123519",
         {"&s0=", "&r0=", "&r1=", "&i0="}},
        {true, "3", "/set?=&r4=38.81325&r5=-77.14467&i2=123519&s2=3", {"&s2=", "&r4=", "&r5=", "&i2="}},
        {true, "2.7", "/set?=&r2=38.81325&r3=-77.14467&i1=123519&s1=2.7", {"&s1=", "&r2=", "&r3=", "&i1="}},
        {true, "", "/set?=&r-2=38.81325&r-1=-77.14467&i-1=123519&s-1=", {"&s-1=", "&r-2=", "&r-1=", "&i-1="}},
        {true,
         "0",
         "/set?=&r-2=38.81325&r-1=-77.14467&i-1=123519&s-1=0",
         {"&s-1=", "&r-2=", "&r-1=", "&i-1="}},
        // a space typed into a field cannot split the request line
        {false,
         "a b",
         "/cgi-bin/tracker.pl?=&id=a%20b&lat=38.81325&lon=-77.14467&time=123519",
         {"&s-1=", "&r-2=", "&r-1=", "&i-1="}},
    };
    m->CkPost->setValue(true);
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const QByteArray path = c.orlix ? "/set?=" : "/cgi-bin/tracker.pl?=";
        m->fserver->setText(server.base() + path);
        m->ckorlix->setValue(c.orlix);
        position("38.81325", "-77.14467", "123519", c.id);
        m->packer();
        EXPECT_EQ(m->furl->text(), QString(server.base() + path) +
                                       QString::fromUtf8(c.target).mid(path.size()).replace("%20", " "));
        EXPECT_EQ(m->fidtag->text(), c.tags[0]);
        EXPECT_EQ(m->flattag->text(), c.tags[1]);
        EXPECT_EQ(m->flontag->text(), c.tags[2]);
        EXPECT_EQ(m->ftimetag->text(), c.tags[3]);
        ASSERT_TRUE(server.waitForRequests(++sent));
        EXPECT_EQ(server.requests().back(), request(server, c.target));
    }
}

TEST_F(ReportTest, DefaultPortIs80AndHostHasNoPort) {
    QTcpServer port80;
    if (!port80.listen(QHostAddress(QHostAddress::LocalHost), 80))
        GTEST_SKIP() << "127.0.0.1:80 cannot be bound here";
    // Other programs' reports may reach this port too: look for ours among the connections.
    std::vector<QByteArray> received;
    QObject::connect(&port80, &QTcpServer::newConnection, [&] {
        QTcpSocket* c = port80.nextPendingConnection();
        const std::size_t i = received.size();
        received.emplace_back();
        QObject::connect(c, &QTcpSocket::readyRead, c, [&received, c, i] {
            received[i] += c->readAll();
            if (received[i].endsWith("\r\n\r\n"))
                c->disconnectFromHost();
        });
    });
    m->fserver->setText(localRendererPresetBase());
    m->ckorlix->setValue(true);
    m->CkPost->setValue(true);
    position("38.81325", "-77.14467", "123519", "1");
    m->packer();
    const QByteArray want = "GET /set?=&r0=38.81325&r1=-77.14467&i0=123519&s0=1 HTTP/1.0\r\nAccept: */*\r\n"
                            "Accept-Language: en\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_TRUE(
        waitUntil([&] { return std::find(received.begin(), received.end(), want) != received.end(); }));
}

TEST_F(ReportTest, PostingOffRebuildsTheUrlAndSendsNothing) {
    m->fserver->setText(server.base() + "/cgi-bin/tracker.pl?=");
    position("1.5", "2.5", "000102", "4");
    m->packer();
    EXPECT_EQ(m->furl->text(), server.base() + "/cgi-bin/tracker.pl?=&id=4&lat=1.5&lon=2.5&time=000102");
    spin(200);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(log(), "");
}

// The log of one whole exchange per reply; "N" stands for the request's size.
TEST_F(ReportTest, HttpLogOfWholeExchanges) {
    quint16 refusing;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
        refusing = closed.serverPort();
    }
    struct Case {
        const char* name;
        QByteArray reply; // empty: the server closes without answering
        bool refuse;
        QString log;
    };
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high += char(b);
    const Case cases[] = {
        {"200 with body", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", false,
         "Trying Socket..\n\rSocket Connected\n\rsending: N of 0\n\rHttpStatus: 200Receiving: 5 of "
         "5\n\rhello"},
        {"bare LF", "HTTP/1.0 404 Not Found\nContent-length: 2\n\nno", false,
         "Trying Socket..\n\rSocket Connected\n\rsending: N of 0\n\rHttpStatus: 404Receiving: 2 of 2\n\rno"},
        {"closed before any header", "", false, "Trying Socket..\n\rSocket Connected\n\rsending: N of 0\n\r"},
        {"no second word", "HTTP/1.0\r\n\r\nx", false,
         "Trying Socket..\n\rSocket Connected\n\rsending: N of 0\n\rHttpStatus: 0Receiving: 1 of 0\n\rx"},
        {"refused", "", true, "Trying Socket..\n\rError: 1\n\r"},
        // each body byte is the character of that code, whatever the server's encoding
        {"bytes 0x80 to 0xFF", "HTTP/1.0 200 OK\r\n\r\n" + high, false,
         "Trying Socket..\n\rSocket Connected\n\rsending: N of 0\n\rHttpStatus: 200Receiving: 128 of 0\n\r" +
             QString::fromLatin1(high)},
    };
    m->CkPost->setValue(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer s;
        s.reply(c.reply);
        WDebug::instance()->fWebResp->setText(QString());
        m->fserver->setText(c.refuse ? "http://127.0.0.1:" + QString::number(refusing) + "/p?="
                                     : s.base() + "/p?=");
        const int connected = c.refuse ? 0 : 1;
        m->packer();
        const QString want = QString(c.log).replace(
            "sending: N",
            "sending: " +
                QString::number(request(s, "/p?=&id=1&lat=38.81326&lon=-77.144005&time=221234").size()));
        EXPECT_TRUE(waitUntil([&] { return log() == want; })) << log().toStdString();
        EXPECT_EQ(int(s.requests().size()), connected);
    }
}

TEST_F(ReportTest, NextReportAbandonsOneThatNeverCloses) {
    server.reply("HTTP/1.0 200 OK\r\n\r\nfirst", false);
    server.reply("HTTP/1.0 200 OK\r\n\r\nsecond");
    m->fserver->setText(server.base() + "/p?=");
    m->CkPost->setValue(true);
    m->packer();
    ASSERT_TRUE(waitUntil([&] { return log().endsWith("Receiving: 5 of 0\n\r"); }));
    m->packer();
    ASSERT_TRUE(waitUntil([&] { return log().endsWith("second"); }));
    server.sendAndClose(0, "late");
    spin(200);
    const QString sending = "sending: " + QString::number(server.requests().at(0).size()) + " of 0\n\r";
    EXPECT_EQ(log(), "Trying Socket..\n\rSocket Connected\n\r" + sending +
                         "HttpStatus: 200Receiving: 5 of 0\n\r" + "Trying Socket..\n\rSocket Connected\n\r" +
                         sending + "HttpStatus: 200Receiving: 6 of 0\n\r" + "second");
}

// A reply that never ends, read with the debug window hidden, until the server closes: the log keeps
// the newest of the body as it keeps any text, and the window is handed no more of the body than
// that. An event posted during the reply is handled.
TEST_F(ReportTest, EndlessReplyKeepsOnlyWhatTheLogKeeps) {
    QByteArray piece;
    for (int i = 0; piece.size() < 64 * 1024; ++i)
        piece += "line " + QByteArray::number(i) + " " + QByteArray(i % 89, 'x') + "\n";
    server.replyEndlessly("HTTP/1.0 200 OK\r\n\r\n", piece);
    qsizetype handedOver = -1;
    QObject::connect(m->TCPSocket1, &HttpClient::PageReceived, m,
                     [&handedOver](const QString&, int, const QString&, const QByteArray& body) {
                         handedOver = body.size();
                     });
    m->fserver->setText(server.base() + "/p?=");
    m->CkPost->setValue(true);
    m->packer();
    // four times what the log keeps
    ASSERT_TRUE(
        waitUntil([&] { return !server.piecesSent().empty() && server.piecesSent()[0] >= 64; }, 60000));
    bool handled = false;
    QMetaObject::invokeMethod(
        m, [&handled] { handled = true; }, Qt::QueuedConnection);
    const QByteArray body = piece.repeated(qsizetype(server.piecesSent()[0])) + "the end\n";
    server.sendAndClose(0, "the end\n");
    ASSERT_TRUE(waitUntil([&] { return handled && log().endsWith("the end\n"); }, 60000));
    EXPECT_EQ(handedOver, WDebug::logKept + 1);
    // whole lines of the body, and one more would not fit in the seven eighths that trimming leaves
    const QString kept = log();
    const qsizetype left = WDebug::logKept - WDebug::logKept / 8;
    EXPECT_LE(kept.size(), left);
    EXPECT_EQ(kept, QString::fromLatin1(body.right(kept.size())));
    EXPECT_EQ(body[body.size() - kept.size() - 1], '\n');
    EXPECT_GT(body.size() - 1 - body.lastIndexOf('\n', body.size() - kept.size() - 2), left);
}

// One line of 4 MiB, read with the debug window shown: the log keeps the line's newest seven
// eighths of 1 MiB, shown in short blocks (the field lays out a block whole, and one of a
// mebibyte takes minutes), also when the window is hidden and shown again. An event posted during
// the reply is handled.
TEST_F(ReportTest, LongSingleLineReplyWithTheDebugWindowShown) {
    QByteArray line;
    for (int i = 0; line.size() < 4 * 1024 * 1024; ++i)
        line += QByteArray::number(i) + ",";
    server.reply("HTTP/1.0 200 OK\r\n\r\n" + line);
    click(m->StaticText7);
    WDebug* debug = WDebug::existing();
    ASSERT_TRUE(debug->isVisible());
    m->fserver->setText(server.base() + "/p?=");
    m->CkPost->setValue(true);
    m->packer();
    ASSERT_TRUE(waitUntil([&] { return log().contains("Receiving: "); }));
    bool handled = false;
    QMetaObject::invokeMethod(
        m, [&handled] { handled = true; }, Qt::QueuedConnection);
    const QString kept = QString::fromLatin1(line.right(WDebug::logKept - WDebug::logKept / 8));
    ASSERT_TRUE(waitUntil([&] { return handled && log() == kept; }, 60000)) << log().right(100).toStdString();
    for (const bool shownAgain : {false, true}) {
        SCOPED_TRACE(shownAgain ? "shown again" : "shown throughout");
        if (shownAgain) {
            click(m->StaticText7);
            ASSERT_FALSE(debug->isVisible());
            click(m->StaticText7);
            ASSERT_TRUE(debug->isVisible());
        }
        EXPECT_EQ(log(), kept);
        int longest = 0;
        for (QTextBlock b = debug->fWebResp->document()->begin(); b.isValid(); b = b.next())
            longest = std::max(longest, b.length());
        EXPECT_LE(longest, 4096);
    }
}

TEST_F(ReportTest, LogGoesToTheCurrentDebugWindowAndPageFocusesIt) {
    server.reply("HTTP/1.0 200 OK\r\n\r\nbefore");
    server.reply("HTTP/1.0 200 OK\r\n\r\nafter");
    m->fserver->setText(server.base() + "/p?=");
    m->CkPost->setValue(true);
    m->packer();
    ASSERT_TRUE(waitUntil([&] { return log().endsWith("before"); }));
    // closing the debug window loses its log; the next entry makes a new, shown one
    WDebug::instance()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(WDebug::existing(), nullptr);
    m->packer();
    ASSERT_NE(WDebug::existing(), nullptr);
    WDebug* debug = WDebug::existing();
    EXPECT_TRUE(debug->isVisible());
    debug->fseriallog->setFocus();
    ASSERT_TRUE(waitUntil([&] { return log().endsWith("after"); }));
    EXPECT_TRUE(log().startsWith("Trying Socket..\n\rSocket Connected\n\r")) << log().toStdString();
    EXPECT_EQ(log().indexOf("before"), -1);
    EXPECT_EQ(debug->focusWidget(), debug->fWebResp);
}

TEST_F(ReportTest, GetSendsUrlAsItStandsWithoutLogLineOrPostCheck) {
    EXPECT_EQ(m->fserver->text(), trackerPresetBase());
    EXPECT_EQ(m->furl->text(), trackerPresetBase());
    m->furl->setText(server.base() + "/cgi-bin/tracker.pl?=");
    click(m->PushButton4);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests()[0], request(server, "/cgi-bin/tracker.pl?="));
    EXPECT_FALSE(m->CkPost->value());
    EXPECT_TRUE(waitUntil([&] { return log().startsWith("Socket Connected\n\r"); })) << log().toStdString();
}

TEST_F(ReportTest, PresetsChangeOnlyTheirFields) {
    const struct {
        QWidget* control;
        QString base;
        bool orlix;
    } cases[] = {
        {m->PushButton10, rendererPresetBase(), true},
        {m->PushButton9, trackerPresetBase(), false},
        {m->StaticText8, localRendererPresetBase(), true},
    };
    m->furl->setText("old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        m->CkPost->setValue(false);
        m->Fid->setText("4");
        click(c.control);
        EXPECT_EQ(m->fserver->text(), c.base);
        EXPECT_EQ(m->ckorlix->value(), c.orlix);
        EXPECT_TRUE(m->CkPost->value());
        EXPECT_EQ(m->furl->text(), "old");
        EXPECT_EQ(m->Fid->text(), "4");
    }
    EXPECT_EQ(m->timerdebug->mode(),
              Timer::Mode::Multiple); // the "Test" label also switched the simulation on
    m->timerdebug->setMode(Timer::Mode::Off);
}

TEST_F(ReportTest, UpAndDownKeepTheIdWithinOneToFive) {
    const struct {
        const char *start, *up, *down;
    } cases[] = {
        {"1", "2", "1"}, {"5", "5", "4"},       {"3", "4", "2"},       {"2.7", "3.7", "1.7"},
        {"", "1", ""},   {"4.5", "5.5", "3.5"}, {"1.5", "2.5", "0.5"}, {"x", "1", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        m->Fid->setText(c.start);
        click(m->cUp);
        EXPECT_EQ(m->Fid->text(), c.up);
        m->Fid->setText(c.start);
        click(m->cDwn);
        EXPECT_EQ(m->Fid->text(), c.down);
    }
}

// The first `cycles` bursts of a real receiver log, one burst per GGA sentence.
std::vector<std::string> bursts(const char* file, int cycles) {
    std::ifstream in(std::string(FIXBEACON_NMEA_DIR) + "/" + file, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    std::string burst;
    bool sawGga = false;
    while (std::getline(in, line) && int(out.size()) < cycles) {
        if (line.rfind("$GPRMC", 0) == 0 && sawGga) {
            out.push_back(burst);
            burst.clear();
            sawGga = false;
        }
        sawGga = sawGga || line.rfind("$GPGGA", 0) == 0;
        burst += line + "\n";
    }
    return out;
}

TEST_F(ReportTest, ReceiverBatchesReachTheServerAsOneGetEach) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty)); // checks that "open" checked "Post", then unchecks it
    m->CkPost->setValue(true);
    m->fserver->setText(server.base() + "/set?=");
    m->ckorlix->setValue(true);
    const std::vector<std::string> input = bursts("GPSmap-76S.nmea", 2);
    ASSERT_EQ(input.size(), 2u);
    for (const char* time : {"125106", "125108"}) {
        const std::size_t i = server.requests().size();
        // the whole burst in one write: a stalled machine cannot split it into two batches
        ASSERT_TRUE(arrive(pty, input[i]));
        ASSERT_TRUE(server.waitForRequests(i + 1));
        EXPECT_EQ(server.requests()[i],
                  request(server, QByteArray("/set?=&r0=38.90848&r1=-77.44087&i0=") + time + "&s0=1"));
    }
    spin(300);
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
