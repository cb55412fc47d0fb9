#include "App.h"

#include "Main.h"
#include "WDebug.h"

#include <QApplication>
#include <QFont>

App::App() {
    // 12 points at the 72 dots per inch the window's layout was drawn for, so captions fit
    // their controls on any screen
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
}

int App::run() {
    const int status = QApplication::exec();
    // windows closed at the end are destroyed before the application object goes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}

void App::quit() {
    static bool quitting = false;
    if (quitting)
        return;
    quitting = true;
    if (WDebug* debug = WDebug::existing())
        debug->close();
    if (Main* main = Main::existing())
        main->close();
    QCoreApplication::quit();
    quitting = false;
}
