// Report building and posting, endpoint presets, unit id, HTTP log and test simulation.
#include "Main.h"

QString Main::trackerPresetBase() {
    return QStringLiteral("http://localhost/cgi-bin/tracker.pl?=");
}

void Main::setupReport() {}

void Main::packer() {}

void Main::PushButton4_Action() {}

void Main::PushButton9_Action() {}

void Main::PushButton10_Action() {}

bool Main::StaticText8_MouseDown(int, int) {
    return false;
}

bool Main::cUp_MouseDown(int, int) {
    return false;
}

bool Main::cDwn_MouseDown(int, int) {
    return false;
}

void Main::TCPSocket1_Connected() {}

bool Main::TCPSocket1_SendProgress(int, int) {
    return false;
}

void Main::TCPSocket1_HeadersReceived(const QString&, int) {}

void Main::TCPSocket1_ReceiveProgress(int, int) {}

void Main::TCPSocket1_PageReceived(const QString&, int, const QString&, const QString&) {}

void Main::TCPSocket1_Error(int) {}

void Main::cktest_Action() {}

void Main::timerdebug_Action() {}
