// The main window's start-up state, its menu bar, the debug window's life cycle and quitting.
#include "WindowTest.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>
#include <QTimer>

namespace {

using Window = WindowTest;

// The window as the fixture starts it: both timers off with periods of 200 and 2000 ms, the debug
// window already made but hidden, the simulated position at its start-up values and the direction
// flags set to up and left.
TEST_F(Window, StartUpState) {
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Trevolt 2.4"));
    EXPECT_EQ(m->centralWidget()->size(), QSize(662, 373));
    EXPECT_TRUE(m->isVisible());
    // The report field starts as a copy of the server URL, which ends in the tracker script path.
    EXPECT_TRUE(m->fserver->text().endsWith(QStringLiteral("/cgi-bin/tracker.pl?=")));
    EXPECT_EQ(m->furl->text(), m->fserver->text());
    EXPECT_TRUE(m->r4800->value());
    EXPECT_EQ(m->Serial1->baud(), 4800);
    EXPECT_FALSE(m->Serial1->isOpen());
    EXPECT_EQ(m->ListBox1->count(), 0);
    EXPECT_EQ(m->Timer1->mode(), Timer::Mode::Off);
    EXPECT_EQ(m->Timer1->period(), 200);
    EXPECT_EQ(m->timerdebug->mode(), Timer::Mode::Off);
    EXPECT_EQ(m->timerdebug->period(), 2000);
    EXPECT_FALSE(m->CkPost->value());
    EXPECT_FALSE(m->cktest->value());
    EXPECT_FALSE(m->ckorlix->value());
    EXPECT_TRUE(m->CkKill->value());
    ASSERT_NE(WDebug::existing(), nullptr);
    EXPECT_FALSE(WDebug::existing()->isVisible());
    EXPECT_EQ(m->flatd->text(), QStringLiteral("38.81326"));
    EXPECT_EQ(m->flond->text(), QStringLiteral("-77.144005"));
    EXPECT_EQ(m->ftime->text(), QStringLiteral("221234"));
    EXPECT_EQ(m->Fid->text(), QStringLiteral("1"));
    EXPECT_EQ(m->eol, QStringLiteral("\r\n"));
    EXPECT_TRUE(m->serialbuff.isEmpty());
    EXPECT_TRUE(m->goingup && !m->goingdown && m->goingleft && !m->goingright);
    // These six controls exist but stay hidden, while Post is shown.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m->flattag, m->flontag, m->ftimetag, m->fidtag, m->r4800, m->CkKill})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(m->CkPost->isHidden());
}

// Controls keep fixed places: growing or shrinking the window moves none of them. processEvents
// delivers the resize before the geometry is read again.
TEST_F(Window, ResizingMovesNoControl) {
    const QRect before = m->flond->geometry();
    const QRect sep = m->Separator1->geometry();
    m->resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(m->flond->geometry(), before);
    EXPECT_EQ(m->Separator1->geometry(), sep);
    m->resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(m->flond->geometry(), before);
}

// Items are looked up by object name anywhere under the menu bar. An empty key string gives an
// empty sequence, so Clear has no shortcut.
TEST_F(Window, MenuBarItems) {
    const struct {
        const char* name;
        const char* text;
        const char* keys;
    } items[] = {{"FileQuit", "Quit", "Ctrl+Q"},   {"EditUndo", "Undo", "Ctrl+Z"},
                 {"EditCut", "Cut", "Ctrl+X"},     {"EditCopy", "Copy", "Ctrl+C"},
                 {"EditPaste", "Paste", "Ctrl+V"}, {"EditClear", "Clear", ""}};
    for (const auto& it : items) {
        auto* action = m->menuBar()->findChild<QAction*>(QString::fromLatin1(it.name));
        ASSERT_NE(action, nullptr) << it.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(it.text));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(it.keys)));
    }
    // There are exactly two top-level menus, and the second entry of Edit is a separator.
    const QList<QAction*> menus = m->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Edit"));
    EXPECT_TRUE(menus[1]->menu()->actions()[1]->isSeparator());
}

// Edit items act on the widget with focus, so the window is activated and events are processed
// until the latitude field has it.
TEST_F(Window, EditItemsWorkOnTheFocusedField) {
    auto item = [&](const char* name) {
        return m->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    };
    m->activateWindow();
    m->flat->setText(QStringLiteral("4807.0380"));
    m->flat->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), m->flat);

    // Copy, clear and paste the whole text, then cut its first two characters, "48".
    m->flat->selectAll();
    item("EditCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("4807.0380"));
    m->flat->selectAll();
    item("EditClear")->trigger();
    EXPECT_TRUE(m->flat->text().isEmpty());
    item("EditPaste")->trigger();
    EXPECT_EQ(m->flat->text(), QStringLiteral("4807.0380"));
    m->flat->setSelection(0, 2);
    item("EditCut")->trigger();
    EXPECT_EQ(m->flat->text(), QStringLiteral("07.0380"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("48"));
    // The Undo item does not bring the cut characters back.
    item("EditUndo")->trigger();
    EXPECT_EQ(m->flat->text(), QStringLiteral("07.0380"));
    // nor does the Undo item's key, which the field would otherwise take for its own undo
    QTest::keySequence(m->flat, QKeySequence::Undo);
    EXPECT_EQ(m->flat->text(), QStringLiteral("07.0380"));
}

// Cutting first makes undo available in the field, so an Undo or Redo entry in its right-click
// menu would show up enabled if the menu offered one.
TEST_F(Window, FieldMenuOffersNoUndo) {
    m->flat->setText(QStringLiteral("4807.0380"));
    m->flat->setSelection(0, 2);
    m->flat->cut();
    ASSERT_TRUE(m->flat->isUndoAvailable());
    QStringList enabled;
    bool shown = false;
    // Read the field's right-click menu while it is up, then close it.
    QTimer::singleShot(200, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = true;
            for (QAction* action : menu->actions())
                if (action->isEnabled() && !action->isSeparator())
                    enabled << action->text();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m->flat->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m->flat, &event);
    // Polls at most 100 times at 20 ms each, 2 s in all, for the timer to find the menu.
    for (int i = 0; i < 100 && !shown; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(shown);
    // filter matches substrings against Qt's own translated labels, so the check follows whatever
    // language Qt uses. On failure, the enabled entries are printed joined by '|'.
    EXPECT_FALSE(enabled.filter(QLineEdit::tr("&Undo")).size() > 0) << enabled.join(u'|').toStdString();
    EXPECT_FALSE(enabled.filter(QLineEdit::tr("&Redo")).size() > 0) << enabled.join(u'|').toStdString();
    EXPECT_FALSE(enabled.isEmpty()); // the other items stay
    EXPECT_EQ(m->flat->text(), QStringLiteral("07.0380"));
}

// The StaticText7 label shows the hidden debug window and hides the shown one. The same window is
// reused, so text appended while it is hidden is still there.
TEST_F(Window, DebugLabelShowsAndHidesTheDebugWindow) {
    WDebug* debug = WDebug::existing();
    ASSERT_NE(debug, nullptr);
    debug->fWebResp->append(QStringLiteral("Trying Socket..\n\r"));
    click(m->StaticText7);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Untitled"));
    EXPECT_EQ(debug->size(), QSize(405, 419));
    click(m->StaticText7);
    EXPECT_FALSE(debug->isVisible());
    debug->fWebResp->append(QStringLiteral("Socket Connected\n\r"));
    click(m->StaticText7);
    EXPECT_EQ(WDebug::existing(), debug);
    EXPECT_EQ(debug->fWebResp->text(), QStringLiteral("Trying Socket..\n\rSocket Connected\n\r"));
}

// Closing the debug window by its close box deletes it. The deferred deletion is flushed here,
// after which the QPointer is null and existing() returns nullptr.
TEST_F(Window, CloseBoxDestroysTheDebugWindowAndItsLogs) {
    click(m->StaticText7);
    QPointer<WDebug> old = WDebug::existing();
    old->fWebResp->append(QStringLiteral("old"));
    old->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(WDebug::existing(), nullptr);

    // the first press makes a new window, finds it visible and hides it
    click(m->StaticText7);
    ASSERT_NE(WDebug::existing(), nullptr);
    EXPECT_FALSE(WDebug::existing()->isVisible());
    click(m->StaticText7);
    EXPECT_TRUE(WDebug::existing()->isVisible());
    // The new window's logs start empty, because the old window's text went with it.
    EXPECT_TRUE(WDebug::existing()->fWebResp->text().isEmpty());
    EXPECT_TRUE(WDebug::existing()->fseriallog->text().isEmpty());
}

// Closing the main window while the debug window is open ends App::run with 0 and leaves neither
// window. The zero-delay single shot queues the close so it runs once run() has started its loop.
TEST_F(Window, ClosingTheMainWindowEndsTheProgram) {
    click(m->StaticText7);
    QTimer::singleShot(0, m, [this] { m->close(); });
    App app;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(Main::existing(), nullptr);
    EXPECT_EQ(WDebug::existing(), nullptr);
}

// The Quit item, triggered from inside the running loop, closes both windows the same way.
TEST_F(Window, QuitClosesEveryWindow) {
    auto* quit = m->menuBar()->findChild<QAction*>(QStringLiteral("FileQuit"));
    QTimer::singleShot(0, quit, &QAction::trigger);
    App app;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(Main::existing(), nullptr);
    EXPECT_EQ(WDebug::existing(), nullptr);
}

// The lines of a text as a text field shows them: a line break at each CR LF, lone CR and lone LF.
QString lines(QString text) {
    // CR LF must become LF before lone CRs do; otherwise "a\r\nb" would show two breaks instead of
    // one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// What a text field shows for a text: its lines, one longer than 1024 characters in pieces of that
// length, each on a line of its own.
QString shown(const QString& text) {
    // Each inserted LF pushes the rest of the line on by one, so the next cut comes 1025 further
    // on. A 3008-character line is shown as pieces of 1024, 1024 and 960.
    QStringList pieces = lines(text).split(u'\n');
    for (QString& line : pieces)
        for (qsizetype at = 1024; at < line.size(); at += 1025)
            line.insert(at, u'\n');
    return pieces.join(u'\n');
}

// What is copied out of a text field: its lines, each no-break space a space.
QString copied(const QString& text) {
    return lines(text).replace(QChar::Nbsp, u' ');
}

// A hidden field keeps its text apart from its document until shown: the text is the same
// whether the field is shown throughout, only at the end, or shown and hidden in turn.
struct Showing {
    const char* name;
    bool (*at)(int append);
};
// The third way hides the field before even-numbered appends and shows it before odd-numbered
// ones.
constexpr Showing showings[] = {
    {"shown", [](int) { return true; }},
    {"hidden until read", [](int) { return false; }},
    {"shown and hidden in turn", [](int append) { return append % 2 == 1; }},
};

TEST_F(Window, TextFieldKeepsItsTextExactly) {
    // Every character from 1 to 0xff, so CR, LF, no-break space and the other Latin-1 characters
    // appear inside ordinary text.
    QString latin1;
    for (int c = 1; c <= 0xff; ++c)
        latin1 += QChar(c);
    QString longLine;
    // A comma-separated count at least 3008 characters long. It is cut below to 3008 and 1446, so
    // each of those lines is shown in more than one piece.
    for (int i = 0; longLine.size() < 3008; ++i)
        longLine += QString::number(i) + u',';
    const struct {
        const char* name;
        QStringList appends;
        QString text;
    } cases[] = {
        {"log line ends",
         {"Trying Socket..\n\r", "Socket Connected\n\r"},
         "Trying Socket..\n\rSocket Connected\n\r"},
        {"CR LF across two appends", {"$GPGGA,1\r", "\n$GPGLL,2\r\n"}, "$GPGGA,1\r\n$GPGLL,2\r\n"},
        {"breaks of every kind", {"\r\r\n\n\n\ra", "\r", "\r", "b\r\n"}, "\r\r\n\n\n\ra\r\rb\r\n"},
        {"every byte", {latin1, latin1}, latin1 + latin1},
        {"long lines",
         {longLine.left(3008) + "\n\r", longLine.left(1446) + "\r\n", "$GPGLL,2\r\n"},
         longLine.left(3008) + "\n\r" + longLine.left(1446) + "\r\n$GPGLL,2\r\n"},
    };
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    for (const auto& c : cases) {
        for (const Showing showing : showings) {
            SCOPED_TRACE(std::string(c.name) + ", " + showing.name);
            // A fresh field for every case and way of showing. Setting "old\r" and then an empty
            // text checks that an empty text drops the earlier one.
            TextArea area(m);
            area.setVisible(showing.at(0));
            area.setText(QStringLiteral("old\r"));
            area.setText(QString());
            for (int i = 0; i < c.appends.size(); ++i) {
                area.setVisible(showing.at(i));
                area.append(c.appends[i]);
            }
            area.show();
            EXPECT_EQ(area.text(), c.text);
            // The document marks breaks with Unicode paragraph and line separators. Both are
            // mapped to LF so the layout can be compared with shown().
            EXPECT_EQ(area.document()
                          ->toRawText()
                          .replace(QChar::ParagraphSeparator, u'\n')
                          .replace(QChar::LineSeparator, u'\n'),
                      shown(c.text));
            // copying gives the lines of the text, not the pieces they are shown in: the whole
            // text, and a part whose ends are inside its first and last shown lines
            area.setFocus();
            QTest::keySequence(&area, QKeySequence::SelectAll);
            QTest::keySequence(&area, QKeySequence::Copy);
            EXPECT_EQ(QApplication::clipboard()->text(), copied(c.text));
            // A selection from the second character to just before the last; its copy must be the
            // copied text less its first and last character.
            QTextCursor part(area.document());
            part.setPosition(1);
            part.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            part.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            area.setTextCursor(part);
            area.copy();
            EXPECT_EQ(QApplication::clipboard()->text(), copied(c.text).sliced(1).chopped(1));
            // Setting the whole text at once gives back the same text as the appends did.
            area.setVisible(showing.at(0));
            area.setText(c.text);
            EXPECT_EQ(area.text(), c.text);
        }
    }
}

// keepNewest sets how many characters the field holds, and older text is dropped in whole lines.
// With 13 kept, "two\n\rthree\r\n" has 12 characters, an eighth under the limit, and stays; with
// 11, only "three\r\n" does.
TEST_F(Window, TextFieldKeepsTheNewestLines) {
    const struct {
        const char* name;
        QStringList appends;
        qsizetype keep;
        QString text;
    } cases[] = {
        {"whole lines go", {"one\r\n", "two\r", "\r", "three\r\n"}, 11, "\rthree\r\n"},
        {"LF CR ends one line", {"one\r\n", "two\n\r", "three\r\n"}, 11, "three\r\n"},
        {"an eighth under the limit", {"one\r\n", "two\n\r", "three\r\n"}, 13, "two\n\rthree\r\n"},
        {"trimmed on the way", {"one\r", "\ntwo\r", "\nthree\r", "\n"}, 12, "two\r\nthree\r\n"},
        {"a long last line keeps its end", {"one\r\n", "0123456789"}, 4, "6789"},
        {"a set text too", {"x\r\ny\r\n"}, 3, "y\r\n"},
        // a single line longer than is kept keeps its end, however it ends
        {"a long line ending in CR LF", {"one\r\n", "0123456789\r\n"}, 4, "89\r\n"},
        {"a long line ending in LF CR", {"one\n\r", "0123456789\n\r"}, 4, "89\n\r"},
        {"a long line ending in CR", {"0123456789\r", "\nab"}, 4, "ab"},
        // a break of two characters goes whole, also when its LF comes later
        {"CR LF not split", {"ab\r\n"}, 1, ""},
        {"LF CR not split", {"ab\n\r", "c"}, 1, "c"},
        {"the LF of a cut CR comes later", {"ab\n\r", "\n"}, 1, ""},
        {"only an LF goes with a cut CR", {"ab\n\r", "\r"}, 1, "\r"},
    };
    for (const auto& c : cases) {
        for (const Showing showing : showings) {
            SCOPED_TRACE(std::string(c.name) + ", " + showing.name);
            TextArea area(m);
            // The limit is set before any text goes in, and the text is checked both before and
            // after the field is shown.
            area.keepNewest(c.keep);
            for (int i = 0; i < c.appends.size(); ++i) {
                area.setVisible(showing.at(i));
                area.append(c.appends[i]);
            }
            EXPECT_EQ(area.text(), c.text);
            area.show();
            EXPECT_EQ(area.text(), c.text);
            EXPECT_EQ(area.document()
                          ->toRawText()
                          .replace(QChar::ParagraphSeparator, u'\n')
                          .replace(QChar::LineSeparator, u'\n'),
                      shown(c.text));
        }
    }
}

// A tracker left running: each debug log keeps its newest 1 MiB, whole lines, the newest intact.
TEST_F(Window, DebugLogsKeepTheirNewestMebibyte) {
    // Each log is fed numbered entries ending in LF CR, each with 0 to 96 extra x's, until over
    // 1100 KiB have gone in. The kept text must be at most 1 MiB, a tail of everything sent, and
    // end with the last entry.
    WDebug* debug = WDebug::existing();
    for (TextArea* log : {debug->fWebResp, debug->fseriallog}) {
        SCOPED_TRACE(log == debug->fWebResp ? "HTTP log" : "serial log");
        QString all;
        QStringList entries;
        for (int i = 0; all.size() <= 1100 * 1024; ++i) {
            entries << QStringLiteral("entry %1 ").arg(i) + QString(i % 97, u'x') + QStringLiteral("\n\r");
            log->append(entries.back());
            all += entries.back();
        }
        const QString kept = log->text();
        EXPECT_LE(kept.size(), 1024 * 1024);
        EXPECT_TRUE(kept.endsWith(entries.back()));
        EXPECT_EQ(kept, all.right(kept.size()));
        // it starts at a line: the entries before it are gone whole, and one more would not fit in
        // the seven eighths of it that trimming leaves
        const qsizetype first = entries.indexOf(kept.left(kept.indexOf(u'\n') + 2));
        // kept.indexOf('\n') + 2 takes the first kept entry with its LF CR, and indexOf finds it
        // in the list. Some entries must have been dropped, and adding back the one before it
        // would pass 917504 characters, seven eighths of 1 MiB.
        ASSERT_GT(first, 0);
        EXPECT_GT(kept.size() + entries[first - 1].size(), 1024 * 1024 - 1024 * 1024 / 8);
        EXPECT_FALSE(kept.contains(QStringLiteral("entry 0 \n\r")));
    }
}

// Ctrl+Q sent to the focused log of the active debug window must end App::run with 0 and close
// both windows. The key press is queued to run inside the loop. A 5 s timer quits otherwise, and
// gaveUp records that the key did nothing.
TEST_F(Window, CtrlQFromTheDebugWindowEndsTheProgram) {
    click(m->StaticText7);
    WDebug* debug = WDebug::existing();
    ASSERT_TRUE(debug->isVisible());
    debug->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(debug));
    debug->fWebResp->setFocus();
    QTimer::singleShot(0, debug->fWebResp,
                       [debug] { QTest::keyClick(debug->fWebResp, Qt::Key_Q, Qt::ControlModifier); });
    // ends the loop should the key do nothing
    bool gaveUp = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&gaveUp] {
        gaveUp = true;
        App::quit();
    });
    giveUp.start(5000);
    App app;
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(Main::existing(), nullptr);
    EXPECT_EQ(WDebug::existing(), nullptr);
}

} // namespace
