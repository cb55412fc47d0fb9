// Fixture for the window tests: a fresh default main window per test, closed afterwards, and
// helpers that drive it like an operator and a receiver would.
#pragma once

#include "App.h"
#include "Main.h"
#include "Pty.h"
#include "QStringPrint.h"
#include "WDebug.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qunsetenv("FIXBEACON_SERIAL_PORTS");
        m = Main::instance();
        QApplication::processEvents();
    }
    void TearDown() override { closeAll(); }

    static void closeAll() {
        App::quit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Lists the ports with "Scan" (the given paths after the system's) and returns the row of `path`.
    int scan(const QByteArray& extraPorts, const std::string& path) {
        qputenv("FIXBEACON_SERIAL_PORTS", extraPorts);
        click(m->PushButton6);
        const QList<QListWidgetItem*> rows =
            m->ListBox1->findItems(QString::fromStdString(path), Qt::MatchExactly);
        return rows.isEmpty() ? -1 : m->ListBox1->row(rows.first());
    }

    // Selects the pty's row and presses "open"; true when the port opened. Posting, which the
    // open switches on, is switched off again: these tests send no reports.
    bool openPty(const Pty& pty) {
        const int row = scan(QByteArray::fromStdString(pty.path()), pty.path());
        if (row < 0)
            return false;
        m->ListBox1->setCurrentRow(row);
        click(m->PushButton8);
        const bool opened = m->portmess->text() == QStringLiteral("TRUE %1").arg(row) && m->CkPost->value();
        m->CkPost->setValue(false);
        return opened;
    }

    // Sends text from the receiver and waits until all of it has reached the serial buffer.
    bool arrive(Pty& pty, const std::string& text) {
        const QString before = m->serialbuff;
        if (!pty.write(text))
            return false;
        const QString want = before + QString::fromLatin1(text.data(), qsizetype(text.size()));
        return QTest::qWaitFor([&] { return m->serialbuff == want; }, 5000);
    }

    // Waits for the pending batch parse of the real 200 ms timer.
    bool parsed() {
        return QTest::qWaitFor([&] { return m->Timer1->mode() == Timer::Mode::Off; }, 5000) &&
               m->serialbuff.isEmpty();
    }

    // One batch from the receiver: arrival, then the parse 200 ms after it.
    bool batch(Pty& pty, const std::string& text) { return arrive(pty, text) && parsed(); }

    Main* m = nullptr;
};
