// fixbeacon: reads a GPS receiver on a serial port and reports its position over HTTP.
#include "Main.h"
#include "App.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    App app;
    Main::instance()->repaint();
    app.run();
    return 0;
}
