/*
 * Builds the tracker window at fixed pixel positions and wires its controls to handlers. Serial
 * input runs through Serial1_DataAvailable, which gathers it in serialbuff, mirrors it in
 * EditField1 and arms Timer1. Timer1_Action then calls parser, which splits the batch at eol,
 * reads each sentence into the lat, lon and time fields, converts them to decimal degrees and
 * calls packer. Open, run after construction, sets eol and the start values. overflowShown_ and
 * lostUnderBox_ hold back input and a lost device while the overflow box is up.
 */
#include "Main.h"

#include "App.h"
#include "DecimalDegrees.h"
#include "MenuBar1.h"
#include "MessageBox.h"
#include "NmeaSentence.h"
#include "ReportUrl.h"
#include "WDebug.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QStringList>

#include <utility>

namespace {

constexpr int contentWidth = 662;
constexpr int contentHeight = 373;

// Returns the widget with its own type, so a control can be made, placed and stored in one line.
template <class W> W* place(W* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLineEdit* field(QWidget* parent, const char* text, int left, int top, int width, int height) {
    return place(new QLineEdit(QString::fromLatin1(text), parent), left, top, width, height);
}

QLabel* label(QWidget* parent, const char* text, int left, int top, int width, int height) {
    return place(new QLabel(QString::fromLatin1(text), parent), left, top, width, height);
}

QPushButton* button(QWidget* parent, const char* text, int left, int top, int width, int height) {
    return place(new QPushButton(QString::fromLatin1(text), parent), left, top, width, height);
}

} // namespace

Main::Main() {
    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    setCentralWidget(content);
    QWidget* c = content;

    // Each geometry is fixed in pixels inside the 662 by 373 content area.
    EditField1 = place(new TextArea(c), 15, 10, 382, 206);
    EditField1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    flat = field(c, "", 442, 17, 90, 22);
    flon = field(c, "", 442, 44, 90, 22);
    ftime = field(c, "221234", 442, 71, 90, 22);
    StaticText1 = label(c, "Lat:", 410, 18, 27, 21);
    StaticText2 = label(c, "Lon:", 409, 44, 27, 21);
    StaticText3 = label(c, "Time:", 403, 71, 33, 21);
    fserver = place(new QLineEdit(trackerPresetBase(), c), 15, 228, 566, 22);
    furl = field(c, "", 15, 260, 632, 21);
    Fid = field(c, "1", 442, 100, 33, 21);
    StaticText4 = label(c, "Id:", 410, 100, 27, 21);
    setupReport();
    Serial1 = new SerialPort(this);
    PushButton4 = button(c, "Get", 431, 139, 69, 20);
    PushButton6 = button(c, "Scan", 182, 305, 69, 20);
    ListBox1 = place(new QListWidget(c), 255, 305, 112, 49);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // no horizontal scroll bar, which would leave room for two rows only: a long port name is
    // elided in the middle, so that its device name stays in view
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    portmess = field(c, "", 379, 305, 80, 22);
    PushButton8 = button(c, "open", 182, 330, 69, 20);
    PushButton7 = button(c, "close", 378, 331, 69, 20);
    bclear = button(c, "clear", 431, 167, 69, 20);
    Timer1 = new Timer(200, this);
    cUp = place(new ClickLabel(QStringLiteral("Up"), c), 480, 100, 20, 21);
    cDwn = place(new ClickLabel(QStringLiteral("Down"), c), 503, 100, 46, 21);
    flattag = field(c, "", 466, 305, 80, 10);
    flontag = field(c, "", 553, 305, 80, 10);
    ftimetag = field(c, "", 466, 314, 80, 10);
    fidtag = field(c, "", 553, 314, 80, 10);
    for (QLineEdit* tag : {flattag, flontag, ftimetag, fidtag})
        tag->hide();
    flatd = field(c, "38.81326", 544, 17, 80, 22);
    flond = field(c, "-77.144005", 544, 44, 80, 22);
    PushButton3 = button(c, "Gps DD", 549, 72, 69, 20);
    CkPost = place(new CheckBox(QStringLiteral("Post"), false, c), 597, 178, 50, 20);
    ckorlix = place(new CheckBox(QStringLiteral("Orlix"), false, c), 597, 158, 50, 20);
    PushButton9 = button(c, "Perl", 512, 139, 69, 20);
    PushButton10 = button(c, "Orlix", 512, 167, 69, 20);
    StaticText5 = label(c, "Serial Port Control", 20, 294, 126, 13);
    r4800 = place(new RadioButton(QStringLiteral("4800"), true, c), 110, 318, 60, 20);
    r4800->hide();
    cktest = place(new CheckBox(QStringLiteral("Test"), false, c), 597, 139, 50, 20);
    timerdebug = new Timer(2000, this);
    // Hidden but checked, so the 2000-character overflow limit in Serial1_DataAvailable stays on
    // unless code changes it.
    CkKill = place(new CheckBox(QStringLiteral("SerB Limit"), true, c), 17, 334, 80, 20);
    CkKill->hide();
    Separator1 = place(new QFrame(c), 0, 286, 673, 4);
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    StaticText6 = label(c, "<-Site", 585, 229, 60, 20);
    StaticText7 = place(new ClickLabel(QStringLiteral("Debug"), c), 460, 199, 40, 20);
    StaticText8 = place(new ClickLabel(QStringLiteral("Test"), c), 503, 199, 25, 20);

    connect(Serial1, &SerialPort::dataAvailable, this, &Main::Serial1_DataAvailable);
    connect(Serial1, &SerialPort::deviceLost, this, [this] {
        // what the port had received is taken once the overflow box is dismissed
        if (overflowShown_) {
            // Only noted here; Serial1_DataAvailable runs portLost once the box is dismissed.
            lostUnderBox_ = true;
            portmess->setText(QStringLiteral("Closed"));
        } else {
            portLost();
        }
    });
    connect(PushButton4, &QPushButton::clicked, this, &Main::PushButton4_Action);
    connect(PushButton6, &QPushButton::clicked, this, &Main::PushButton6_Action);
    connect(PushButton8, &QPushButton::clicked, this, &Main::PushButton8_Action);
    connect(PushButton7, &QPushButton::clicked, this, &Main::PushButton7_Action);
    connect(bclear, &QPushButton::clicked, this, &Main::bclear_Action);
    connect(Timer1, &Timer::action, this, &Main::Timer1_Action);
    connect(cUp, &ClickLabel::mouseDown, this, &Main::cUp_MouseDown);
    connect(cDwn, &ClickLabel::mouseDown, this, &Main::cDwn_MouseDown);
    connect(PushButton3, &QPushButton::clicked, this, &Main::PushButton3_Action);
    connect(PushButton9, &QPushButton::clicked, this, &Main::PushButton9_Action);
    connect(PushButton10, &QPushButton::clicked, this, &Main::PushButton10_Action);
    connect(r4800, &RadioButton::action, this, &Main::r4800_Action);
    connect(cktest, &CheckBox::action, this, &Main::cktest_Action);
    connect(timerdebug, &Timer::action, this, &Main::timerdebug_Action);
    connect(StaticText7, &ClickLabel::mouseDown, this, &Main::StaticText7_MouseDown);
    connect(StaticText8, &ClickLabel::mouseDown, this, &Main::StaticText8_MouseDown);

    MenuBar1::install(*this);
    setWindowTitle(QStringLiteral("Trevolt 2.4"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The menu bar's height is added so the content area keeps its full 662 by 373.
    resize(contentWidth, contentHeight + menuBar()->sizeHint().height());
}

Main::~Main() {
    // Also done here, for a window deleted without a close event.
    forget(this);
}

void Main::closeEvent(QCloseEvent* event) {
    // Forgotten before Close, so App::quit, which closes Main::existing(), does not close this
    // window again.
    forget(this);
    Close();
    event->accept();
}

void Main::Open() {
    // The debug window stays hidden until the Debug label toggles it.
    WDebug::instance()->hide();
    // The line end that parser splits serial text at.
    eol = QStringLiteral("\r\n");
    // The URL field starts as a copy of the server field.
    furl->setText(fserver->text());
    r4800->setValue(true);
    goingup = true;
    goingdown = false;
    goingleft = true;
    goingright = false;
}

void Main::Close() {
    App::quit();
}

bool Main::StaticText7_MouseDown(int, int) {
    WDebug* debug = WDebug::instance();
    if (debug->isVisible())
        debug->hide();
    else
        debug->show();
    return false;
}

void Main::PushButton6_Action() {
    ListBox1->clear();
    for (const QString& name : SerialPort::ports()) {
        // The tooltip shows the full name that the row may elide.
        auto* row = new QListWidgetItem(name, ListBox1);
        row->setToolTip(name);
        // as wide as the list, so that a longer name is elided rather than scrolled
        row->setSizeHint(QSize(ListBox1->viewport()->width(), ListBox1->sizeHintForRow(ListBox1->row(row))));
    }
}

void Main::PushButton8_Action() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    // With no selection, the first port, row 0, is used.
    const int i = selected.isEmpty() ? 0 : ListBox1->row(selected.first());
    // another row: the open port gives way to it, after its last text is parsed
    if (Serial1->isOpen() && !Serial1->isOpenAt(i)) {
        parsePendingBatch();
        Serial1->close();
    }
    if (Serial1->open(i)) {
        portmess->setText(QStringLiteral("TRUE ") + QString::number(i));
        CkPost->setValue(true);
    } else {
        portmess->setText(QStringLiteral("FALSE ") + QString::number(i));
    }
    // Cleared whether or not the open succeeded, so text from an earlier port never joins the new
    // port's.
    serialbuff.clear();
}

void Main::PushButton7_Action() {
    Serial1->close();
    portmess->setText(QStringLiteral("Closed"));
    // Unlike portLost, a user's close stops the batch timer without parsing what is pending;
    // serialbuff keeps that text until open or clear empties it.
    Timer1->setMode(Timer::Mode::Off);
}

// The batch parse the timer has yet to run, run now.
void Main::parsePendingBatch() {
    // Only a running Timer1 marks a batch still waiting; otherwise nothing is parsed.
    if (!Timer1->isActive())
        return;
    Timer1->setMode(Timer::Mode::Off);
    parser();
}

// A port whose device went away is closed: what it had received is taken and parsed now, with
// the pending batch, since no more can come to end the batch, and the window says so as after
// "close".
void Main::portLost() {
    // Input still waiting in the port joins serialbuff before the batch is parsed.
    if (Serial1->hasPendingInput())
        Serial1_DataAvailable();
    parsePendingBatch();
    // Closes the port, shows "Closed" and stops Timer1, as the close button does.
    PushButton7_Action();
}

void Main::r4800_Action() {
    Serial1->setBaud(4800);
}

void Main::Serial1_DataAvailable() {
    // While the overflow box is up its event loop may report more input: it waits in the port
    // and is taken in order once the box is dismissed.
    if (overflowShown_)
        return;
    do {
        serialbuff += Serial1->readAll();
        // Past 2000 characters, while CkKill is checked, the gathered text is thrown away before
        // the box appears.
        if (serialbuff.size() > 2000 && CkKill->value()) {
            serialbuff.clear();
            overflowShown_ = true;
            // MsgBox's event loop may close and delete this window; the guard stops this handler
            // from touching it then.
            QPointer<Main> self(this);
            MsgBox(this, QStringLiteral("serial overflow"));
            if (self.isNull())
                return;
            overflowShown_ = false;
        }
        EditField1->setText(serialbuff);
        // Each pass arms Timer1 for a single shot; its action parses everything gathered by then.
        Timer1->setMode(Timer::Mode::Single);
    } while (Serial1->hasPendingInput());
    // A loss noted while the box was up is handled once, after the input that came before it.
    if (std::exchange(lostUnderBox_, false))
        portLost();
}

void Main::Timer1_Action() {
    parser();
}

void Main::parser() {
    // An empty buffer gives no lines, so packer is skipped; text ending in eol also yields a last
    // empty line, which the length test drops.
    const QStringList lines = serialbuff.isEmpty() ? QStringList() : serialbuff.split(eol);
    WDebug* debug = WDebug::instance();
    // The raw batch is logged only while the debug window is visible.
    if (debug->isVisible())
        debug->fseriallog->append(serialbuff);
    serialbuff.clear();
    EditField1->setText(QString());
    for (const QString& line : lines) {
        // Lines of 6 characters or fewer are not parsed.
        if (line.size() > 6)
            NmeaParser(line);
    }
    // packer runs after every non-empty batch, even when no line gave a fix.
    if (!lines.isEmpty())
        packer();
}

void Main::NmeaParser(const QString& line) {
    const std::optional<NmeaFix> fix = parseNmeaSentence(line);
    // A line that gives no fix leaves all three fields unchanged.
    if (!fix)
        return;
    const FixTexts texts = fixTexts(*fix);
    flat->setText(texts.lat);
    flon->setText(texts.lon);
    ftime->setText(texts.time);
    gpsparser();
}

void Main::gpsparser() {
    // A value of 0, or one that is no plain number, leaves the decimal field's old text.
    if (const std::optional<QString> lat = decimalDegrees(flat->text()))
        flatd->setText(*lat);
    if (const std::optional<QString> lon = decimalDegrees(flon->text()))
        flond->setText(*lon);
}

void Main::PushButton3_Action() {
    gpsparser();
}

// The decimal fields and Timer1 are left alone; a parse the timer still runs finds no lines.
void Main::bclear_Action() {
    flat->clear();
    flon->clear();
    EditField1->setText(QString());
    ftime->clear();
    furl->clear();
    serialbuff.clear();
}
