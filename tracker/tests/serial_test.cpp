// Serial intake through a real pseudo-terminal, batch parsing on the real 200 ms timer, the
// overflow limit, and "open", "close" and "clear".
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <locale>
#include <optional>

namespace {

using Serial = WindowTest;

struct Fields {
    const char* flat;
    const char* flon;
    const char* ftime;
    const char* flatd;
    const char* flond;
};

void expectFields(Main* m, const Fields& f, const char* context) {
    EXPECT_EQ(m->flat->text(), QString::fromLatin1(f.flat)) << context;
    EXPECT_EQ(m->flon->text(), QString::fromLatin1(f.flon)) << context;
    EXPECT_EQ(m->ftime->text(), QString::fromLatin1(f.ftime)) << context;
    EXPECT_EQ(m->flatd->text(), QString::fromLatin1(f.flatd)) << context;
    EXPECT_EQ(m->flond->text(), QString::fromLatin1(f.flond)) << context;
}

struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Under a user locale whose decimal separator is "," positions still convert, and with ".".
TEST_F(Serial, CommaLocaleStillConverts) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    m->NmeaParser(QStringLiteral("$gpgll,4916.45,s,12311.12,w,225444,A"));
    QLocale::setDefault(QLocale::c());
    std::locale::global(std::locale::classic());
    expectFields(m, {"-4916.4500", "-12311.1200", "225444", "-49.27417", "-123.1853"}, "comma locale");
}

TEST_F(Serial, GpsDdButtonConvertsTheFields) {
    m->flat->setText(QStringLiteral("3848.7952"));
    m->flon->setText(QStringLiteral("-07708.6800"));
    click(m->PushButton3);
    EXPECT_EQ(m->flatd->text(), QStringLiteral("38.81325"));
    EXPECT_EQ(m->flond->text(), QStringLiteral("-77.14467"));
    // whole minutes convert; 0 leaves the field as it is
    m->flat->setText(QStringLiteral("4807"));
    m->flon->setText(QStringLiteral("0"));
    click(m->PushButton3);
    EXPECT_EQ(m->flatd->text(), QStringLiteral("48.11667"));
    EXPECT_EQ(m->flond->text(), QStringLiteral("-77.14467"));
}

TEST_F(Serial, BatchesThroughThePort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty));

    // both sentences of a batch are parsed in order; the later one's values stay
    const std::string two = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                            "$GPGLL,4916.45,S,12311.12,W,225444,A\r\n";
    ASSERT_TRUE(arrive(pty, two));
    if (m->Timer1->mode() == Timer::Mode::Single) { // not yet parsed: the raw view shows the buffer
        EXPECT_EQ(m->EditField1->text(), QString::fromStdString(two));
    }
    ASSERT_TRUE(parsed());
    EXPECT_TRUE(m->EditField1->text().isEmpty());
    expectFields(m, {"-4916.4500", "-12311.1200", "225444", "-49.27417", "-123.1853"}, "two sentences");

    // a batch ending inside a sentence parses the partial line; the rest comes without its tag
    ASSERT_TRUE(batch(pty, "$GPGGA,123520,4807.038,N,011"));
    expectFields(m, {"4807.0380", "00011.0000", "123520", "48.1173", "0.1833333"}, "partial line");
    ASSERT_TRUE(batch(pty, "31.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
    expectFields(m, {"4807.0380", "00011.0000", "123520", "48.1173", "0.1833333"}, "rest of the line");

    // only line breaks and short lines: nothing is parsed, but the report is built once
    m->furl->clear();
    ASSERT_TRUE(batch(pty, "\r\n$GPGG\r\n"));
    expectFields(m, {"4807.0380", "00011.0000", "123520", "48.1173", "0.1833333"}, "no sentence");
    EXPECT_TRUE(m->furl->text().startsWith(m->fserver->text()));
    EXPECT_TRUE(m->furl->text().endsWith(QStringLiteral("&time=123520")));

    // an empty buffer builds no report
    m->furl->clear();
    m->parser();
    EXPECT_TRUE(m->furl->text().isEmpty());
}

TEST_F(Serial, ArrivalsRestartTheQuietTime) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty));
    // chunks 40 ms apart make one batch, parsed 200 ms after the last one
    const std::string chunks[] = {"$GPGGA,010203,48", "07.038,N,011", "31.000,E,1,08\r\n"};
    std::string sent;
    for (const std::string& chunk : chunks) {
        sent += chunk;
        ASSERT_TRUE(pty.write(chunk));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m->serialbuff.size() >= qsizetype(sent.size()) ||
                       (m->serialbuff.isEmpty() && m->Timer1->mode() == Timer::Mode::Off);
            },
            5000));
        QTest::qWait(40);
        if (m->serialbuff != QString::fromStdString(sent))
            GTEST_SKIP() << "the machine stalled for longer than the quiet time between two chunks";
        EXPECT_EQ(m->ftime->text(), QStringLiteral("221234"));
    }
    ASSERT_TRUE(parsed());
    expectFields(m, {"4807.0380", "01131.0000", "010203", "48.1173", "11.51667"}, "one batch");
}

TEST_F(Serial, SerialLogGrowsOnlyWhileTheDebugWindowIsShown) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty));
    const std::string hidden = "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n";
    ASSERT_TRUE(batch(pty, hidden));
    EXPECT_TRUE(WDebug::existing()->fseriallog->text().isEmpty());

    click(m->StaticText7);
    const std::string first = "$GPGGA,123519,4807.038,N,01131.000,E\r\n$PGRMZ,48,f,3*27\r\n";
    const std::string second = "\r\n$GPGLL,3751.65,S,14507.36,E*77";
    ASSERT_TRUE(batch(pty, first));
    ASSERT_TRUE(batch(pty, second));
    EXPECT_EQ(WDebug::existing()->fseriallog->text(), QString::fromStdString(first + second));

    // after a close-box close the next batch makes a new debug window that shows itself
    WDebug::existing()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::string third = "$GPGLL,4916.45,S,12311.12,W,225445,A\r\n";
    ASSERT_TRUE(batch(pty, third));
    ASSERT_NE(WDebug::existing(), nullptr);
    EXPECT_TRUE(WDebug::existing()->isVisible());
    EXPECT_EQ(WDebug::existing()->fseriallog->text(), QString::fromStdString(third));
}

// Dismisses every message box that comes up and records its text, and how many were up at once.
class BoxWatcher {
  public:
    explicit BoxWatcher(std::function<void(QMessageBox&)> whileShown = {})
        : whileShown_(std::move(whileShown)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(50);
    }
    QStringList texts;
    int mostAtOnce = 0;

  private:
    void tick() {
        int up = 0;
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                ++up;
                box = b;
            }
        }
        mostAtOnce = std::max(mostAtOnce, up);
        if (box == nullptr)
            return;
        // leave the box up for a few ticks so arrivals meanwhile can be seen
        if (++shownTicks_ == 1 && whileShown_)
            whileShown_(*box);
        // unless OK was pressed meanwhile
        if (shownTicks_ < 6 && box->isVisible())
            return;
        shownTicks_ = 0;
        texts << box->text();
        if (box->isVisible())
            box->accept();
    }
    std::function<void(QMessageBox&)> whileShown_;
    QTimer timer_;
    int shownTicks_ = 0;
};

TEST_F(Serial, OverflowLimit) {
    const struct {
        int size;
        bool limit;
        bool overflow;
    } cases[] = {{2000, true, false}, {2001, true, true}, {2001, false, false}, {2500, false, false}};
    for (const auto& c : cases) {
        closeAll();
        m = Main::instance();
        Pty pty;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(openPty(pty));
        m->CkKill->setValue(c.limit);
        BoxWatcher boxes;
        const std::string text(std::size_t(c.size), 'x');
        ASSERT_TRUE(pty.write(text));
        if (c.overflow) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
            EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("serial overflow")});
            EXPECT_TRUE(m->serialbuff.isEmpty());
            EXPECT_TRUE(m->EditField1->text().isEmpty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m->serialbuff.size() == c.size; }, 5000)) << c.size;
            EXPECT_EQ(m->EditField1->text().size(), c.size);
            EXPECT_TRUE(boxes.texts.isEmpty());
        }
        EXPECT_TRUE(parsed()) << c.size;
    }
}

TEST_F(Serial, OverflowBoxDoesNotStackAndKeepsLaterInputInOrder) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty));
    BoxWatcher boxes([&](QMessageBox&) {
        pty.write("$GPGLL,4916.45,S,");
        QTest::qWait(60);
        pty.write("12311.12,W,225444,A\r\n");
    });
    ASSERT_TRUE(pty.write(std::string(2001, 'x')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.mostAtOnce, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->ftime->text() == QStringLiteral("225444"); }, 5000));
    expectFields(m, {"-4916.4500", "-12311.1200", "225444", "-49.27417", "-123.1853"}, "after the box");
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(Serial, CloseCancelsThePendingParse) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty));
    const std::string line = "$GPGGA,123519,4807.038,N,01131.000,E\r\n";
    ASSERT_TRUE(arrive(pty, line));
    if (m->Timer1->mode() == Timer::Mode::Off)
        GTEST_SKIP() << "the machine stalled for longer than the quiet time before the click";
    click(m->PushButton7);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("Closed"));
    EXPECT_FALSE(m->Serial1->isOpen());
    EXPECT_EQ(m->Timer1->mode(), Timer::Mode::Off);
    QTest::qWait(400);
    EXPECT_EQ(m->ftime->text(), QStringLiteral("221234"));
    EXPECT_EQ(m->serialbuff, QString::fromStdString(line));
    // the next open empties the buffer
    ASSERT_TRUE(openPty(pty));
    EXPECT_TRUE(m->serialbuff.isEmpty());
}

// "open" on another row while a port is open: that port's pending batch is parsed, then the
// selected row's port takes its place, or none when it cannot be opened.
TEST_F(Serial, OpenReportsTheRowAndSwitchesPorts) {
    Pty pty;
    Pty other;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(other.ok());
    const QByteArray bad = "/nonexistent/fixbeacon-tty";
    const int badRow = scan(bad + ':' + QByteArray::fromStdString(pty.path()) + ':' +
                                QByteArray::fromStdString(other.path()),
                            bad.toStdString());
    ASSERT_GE(badRow, 0);
    EXPECT_EQ(m->ListBox1->count(), SerialPort::ports().size());
    m->serialbuff = QStringLiteral("stale");
    m->ListBox1->setCurrentRow(badRow);
    click(m->PushButton8);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("FALSE %1").arg(badRow));
    EXPECT_FALSE(m->CkPost->value());
    EXPECT_TRUE(m->serialbuff.isEmpty());

    m->ListBox1->setCurrentRow(badRow + 1);
    click(m->PushButton8);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("TRUE %1").arg(badRow + 1));
    EXPECT_TRUE(m->CkPost->value());
    m->CkPost->setValue(false);

    // opening the open row again reports success and keeps reading the open port
    click(m->PushButton8);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("TRUE %1").arg(badRow + 1));
    ASSERT_TRUE(batch(pty, "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n"));
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225444"));

    // a quiet time long enough that the batch is surely still pending at the switch
    m->Timer1->setPeriod(60000);
    ASSERT_TRUE(arrive(pty, "$GPGLL,4916.45,S,12311.12,W,225445,A\r\n"));
    m->furl->clear();
    m->ListBox1->setCurrentRow(badRow + 2);
    click(m->PushButton8);
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225445"));
    EXPECT_EQ(m->flatd->text(), QStringLiteral("-49.27417"));
    EXPECT_TRUE(m->furl->text().endsWith(QStringLiteral("&time=225445")));
    EXPECT_EQ(m->Timer1->mode(), Timer::Mode::Off);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("TRUE %1").arg(badRow + 2));
    EXPECT_TRUE(m->CkPost->value());
    m->CkPost->setValue(false);
    m->Timer1->setPeriod(200);
    // only the selected port is read
    ASSERT_TRUE(pty.write("$GPGLL,4916.45,N,12311.12,W,225446,A\r\n"));
    ASSERT_TRUE(batch(other, "$GPGLL,4916.45,N,12311.12,W,225447,A\r\n"));
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225447"));

    // a row that cannot be opened closes the open port all the same
    m->ListBox1->setCurrentRow(badRow);
    click(m->PushButton8);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("FALSE %1").arg(badRow));
    EXPECT_FALSE(m->Serial1->isOpen());
}

// Run where the system has no serial ports (ctest runs these in a mount namespace that hides
// them), so the first row is a path of our own.
TEST_F(Serial, NoSystemPortsOpenWithoutARowOpensTheFirstPort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const QByteArray bad = "/nonexistent/fixbeacon-tty";
    const struct {
        QByteArray ports;
        const char* message;
    } cases[] = {{bad + ':' + QByteArray::fromStdString(pty.path()), "FALSE 0"},
                 {QByteArray::fromStdString(pty.path()) + ':' + bad, "TRUE 0"}};
    for (const auto& c : cases) {
        qputenv("FIXBEACON_SERIAL_PORTS", c.ports);
        if (SerialPort::ports().size() != 2)
            GTEST_SKIP() << "the system has serial ports of its own";
        closeAll();
        m = Main::instance();
        click(m->PushButton8);
        EXPECT_EQ(m->portmess->text(), QString::fromLatin1(c.message));
        m->CkPost->setValue(false);
    }
    ASSERT_TRUE(batch(pty, "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n"));
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225444"));
}

// The text a vanished port sent is parsed at once: no more can come to end its batch.
TEST_F(Serial, APortWhoseDeviceWentAwayIsClosed) {
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    ASSERT_TRUE(openPty(*pty));
    // a quiet time long enough that the batch is surely still pending when the device goes
    m->Timer1->setPeriod(60000);
    ASSERT_TRUE(arrive(*pty, "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n"));
    m->portmess->setText(QStringLiteral("typed"));
    m->furl->clear();
    pty.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m->Serial1->isOpen(); }, 5000));
    EXPECT_EQ(m->portmess->text(), QStringLiteral("Closed"));
    EXPECT_EQ(m->Timer1->mode(), Timer::Mode::Off);
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225444"));
    EXPECT_EQ(m->flond->text(), QStringLiteral("-123.1853"));
    EXPECT_TRUE(m->furl->text().endsWith(QStringLiteral("&time=225444")));
    EXPECT_TRUE(m->serialbuff.isEmpty());
    EXPECT_TRUE(m->EditField1->text().isEmpty());
    // once a device is back, "open" works again and batches end on the quiet time
    m->Timer1->setPeriod(200);
    Pty back;
    ASSERT_TRUE(back.ok());
    ASSERT_TRUE(openPty(back));
    ASSERT_TRUE(batch(back, "$GPGLL,4916.45,N,12311.12,W,225445,A\r\n"));
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225445"));

    // The receiver sends on while the overflow box is up, and goes away before OK is pressed: what
    // the port had received is parsed, in order, once OK is pressed.
    auto gone = std::make_unique<Pty>();
    ASSERT_TRUE(gone->ok());
    ASSERT_TRUE(openPty(*gone));
    BoxWatcher boxes([&](QMessageBox& box) {
        ASSERT_TRUE(gone->write("$GPGGA,123519,4807.038,N,01131.000,E\r\n"
                                "$GPGGA,123520,3751.650,S,14507.360,W\r\n"));
        // all of it is in the port, none left on the line, when the device goes
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m->Serial1->hasPendingInput() && gone->unread() == 0; }, 5000));
        gone.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m->Serial1->isOpen(); }, 5000));
        EXPECT_EQ(m->portmess->text(), QStringLiteral("Closed"));
        EXPECT_EQ(m->ftime->text(), QStringLiteral("225445"));
        box.button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(gone->write(std::string(2001, 'x')));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !boxes.texts.isEmpty() && m->ftime->text() == "123520"; }, 5000));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("serial overflow")});
    expectFields(m, {"-3751.6500", "-14507.3600", "123520", "-37.86083", "-145.1227"}, "after OK");
    EXPECT_EQ(m->portmess->text(), QStringLiteral("Closed"));
    EXPECT_EQ(m->Timer1->mode(), Timer::Mode::Off);
    EXPECT_TRUE(m->serialbuff.isEmpty());
    EXPECT_TRUE(m->EditField1->text().isEmpty());
}

// A device path wider than the list: no horizontal scroll bar, the name elided in the middle and
// whole in the row's tool tip; the row still opens that port.
TEST_F(Serial, LongPortNamesFitTheList) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const QString link =
        QDir::temp().filePath(QStringLiteral("fixbeacon-a-rather-long-directory-name-%1/ttyGPS0")
                                  .arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.path()), link));
    const int row = scan(link.toLocal8Bit(), link.toStdString());
    ASSERT_GE(row, 0);
    QListWidgetItem* item = m->ListBox1->item(row);
    QApplication::processEvents();
    EXPECT_EQ(m->ListBox1->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(m->ListBox1->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(m->ListBox1->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(m->ListBox1->viewport()->rect().contains(m->ListBox1->visualItemRect(item)));
    EXPECT_GT(QFontMetrics(m->ListBox1->font()).horizontalAdvance(link), m->ListBox1->viewport()->width());

    const QPoint at = m->ListBox1->visualItemRect(item).center();
    QHelpEvent help(QEvent::ToolTip, at, m->ListBox1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m->ListBox1->viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), link);
    QToolTip::hideText();

    m->ListBox1->setCurrentRow(row);
    click(m->PushButton8);
    EXPECT_EQ(m->portmess->text(), QStringLiteral("TRUE %1").arg(row));
    m->CkPost->setValue(false);
    ASSERT_TRUE(batch(pty, "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n"));
    EXPECT_EQ(m->ftime->text(), QStringLiteral("225444"));
    QDir(QFileInfo(link).path()).removeRecursively();
}

TEST_F(Serial, ClearEmptiesThePositionFieldsAndTheBuffer) {
    m->NmeaParser(QStringLiteral("$GPGLL,4916.45,N,12311.12,W,225444,A"));
    m->furl->setText(QStringLiteral("http://x/"));
    m->serialbuff = QStringLiteral("$GPG");
    m->EditField1->setText(m->serialbuff);
    click(m->bclear);
    for (QLineEdit* f : {m->flat, m->flon, m->ftime, m->furl})
        EXPECT_TRUE(f->text().isEmpty());
    EXPECT_TRUE(m->EditField1->text().isEmpty());
    EXPECT_TRUE(m->serialbuff.isEmpty());
    EXPECT_EQ(m->flatd->text(), QStringLiteral("49.27417"));
    EXPECT_EQ(m->Fid->text(), QStringLiteral("1"));
}

} // namespace
