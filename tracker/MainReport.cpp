// Report building and posting, endpoint presets, unit id, HTTP log and test simulation.
#include "Main.h"

#include "HttpClient.h"
#include "Numbers.h"
#include "ReportUrl.h"
#include "Simulation.h"
#include "WDebug.h"

#include <algorithm>
#include <limits>

namespace {

// Line end of the HTTP log: LF then CR.
const QString logEnd = QStringLiteral("\n\r");

// Byte counts beyond the handlers' int range (a huge "Content-length") are held at its end.
int count(qint64 bytes) {
    return int(std::min<qint64>(bytes, std::numeric_limits<int>::max()));
}

void httpLog(const QString& text) {
    WDebug::instance()->fWebResp->append(text);
}

} // namespace

void Main::setupReport() {
    TCPSocket1 = new HttpClient(this);
    // Of a reply's body only what the HTTP log can keep is held: one character more, so that the
    // log, given that newest part, trims itself exactly as it would the whole body.
    TCPSocket1->keepNewestBody(std::size_t(WDebug::logKept) + 1);
    connect(TCPSocket1, &HttpClient::Connected, this, &Main::TCPSocket1_Connected);
    connect(TCPSocket1, &HttpClient::SendProgress, this,
            [this](qint64 sent, qint64 left) { TCPSocket1_SendProgress(count(sent), count(left)); });
    connect(TCPSocket1, &HttpClient::HeadersReceived, this, &Main::TCPSocket1_HeadersReceived);
    connect(TCPSocket1, &HttpClient::ReceiveProgress, this, [this](qint64 received, qint64 total) {
        TCPSocket1_ReceiveProgress(count(received), count(total));
    });
    connect(TCPSocket1, &HttpClient::PageReceived, this,
            [this](const QString& url, int status, const QString& headers, const QByteArray& body) {
                // one character per byte, whatever the server's encoding
                TCPSocket1_PageReceived(url, status, headers, QString::fromLatin1(body));
            });
    connect(TCPSocket1, &HttpClient::Error, this, &Main::TCPSocket1_Error);
}

void Main::packer() {
    fidtag->clear();
    flattag->clear();
    flontag->clear();
    ftimetag->clear();
    const RendererKeys keys = rendererKeys(Fid->text());
    fidtag->setText(keys.id);
    ftimetag->setText(keys.time);
    flattag->setText(keys.latitude);
    flontag->setText(keys.longitude);
    if (ckorlix->value())
        furl->setText(rendererReportUrl(fserver->text(), keys, flatd->text(), flond->text(), ftime->text(),
                                        Fid->text()));
    else
        furl->setText(
            trackerReportUrl(fserver->text(), Fid->text(), flatd->text(), flond->text(), ftime->text()));
    // the new URL shows before any request starts
    repaint();
    if (!CkPost->value())
        return;
    httpLog(QStringLiteral("Trying Socket..") + logEnd);
    TCPSocket1->Get(furl->text());
}

void Main::PushButton4_Action() {
    TCPSocket1->Get(furl->text());
}

void Main::PushButton9_Action() {
    fserver->setText(trackerPresetBase());
    ckorlix->setValue(false);
    CkPost->setValue(true);
}

void Main::PushButton10_Action() {
    fserver->setText(rendererPresetBase());
    ckorlix->setValue(true);
    CkPost->setValue(true);
}

bool Main::StaticText8_MouseDown(int, int) {
    fserver->setText(localRendererPresetBase());
    ckorlix->setValue(true);
    cktest->setValue(true);
    return false;
}

bool Main::cUp_MouseDown(int, int) {
    const double v = textToNumber(Fid->text());
    if (v < 5)
        Fid->setText(numberToText(v + 1));
    return false;
}

bool Main::cDwn_MouseDown(int, int) {
    const double v = textToNumber(Fid->text());
    if (v > 1)
        Fid->setText(numberToText(v - 1));
    return false;
}

void Main::TCPSocket1_Connected() {
    httpLog(QStringLiteral("Socket Connected") + logEnd);
}

bool Main::TCPSocket1_SendProgress(int bytesSent, int bytesLeft) {
    httpLog(QStringLiteral("sending: ") + numberToText(bytesSent) + QStringLiteral(" of ") +
            numberToText(bytesLeft) + logEnd);
    return false;
}

void Main::TCPSocket1_HeadersReceived(const QString&, int httpStatus) {
    httpLog(QStringLiteral("HttpStatus: ") + numberToText(httpStatus));
}

void Main::TCPSocket1_ReceiveProgress(int bytesReceived, int totalBytes) {
    httpLog(QStringLiteral("Receiving: ") + numberToText(bytesReceived) + QStringLiteral(" of ") +
            numberToText(totalBytes) + logEnd);
}

void Main::TCPSocket1_PageReceived(const QString&, int, const QString&, const QString& content) {
    httpLog(content);
    WDebug* debug = WDebug::instance();
    if (debug->isVisible())
        debug->fWebResp->setFocus();
}

void Main::TCPSocket1_Error(int code) {
    httpLog(QStringLiteral("Error: ") + numberToText(code) + logEnd);
}

void Main::cktest_Action() {
    // the timer, not the box, tells whether the simulation runs
    if (timerdebug->mode() == Timer::Mode::Multiple) {
        timerdebug->setMode(Timer::Mode::Off);
    } else {
        timerdebug->setPeriod(Simulation::tickPeriod);
        timerdebug->setMode(Timer::Mode::Multiple);
    }
    CkPost->setValue(true);
}

void Main::timerdebug_Action() {
    double latitude = textToNumber(flatd->text());
    double longitude = textToNumber(flond->text());
    const std::int64_t time = Simulation::nextTime(textToNumber(ftime->text()));
    Simulation::step(latitude, longitude, textToNumber(Fid->text()), goingup, goingdown, goingleft,
                     goingright);
    flatd->setText(numberToText(latitude));
    flond->setText(numberToText(longitude));
    ftime->setText(numberToText(double(time)));
    packer();
}
