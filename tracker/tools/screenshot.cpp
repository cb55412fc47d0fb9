// Renders the main window as it looks right after start-up into the PNG file named on the
// command line.
#include "App.h"
#include "Main.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fixbeacon_screenshot OUT.png\n");
        return 2;
    }
    App app;
    Main* window = Main::instance();
    QApplication::processEvents();
    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return saved ? 0 : 1;
}
