// The application object: default font, menu bar and the quit that closes every window.
#pragma once

class App {
  public:
    // Sets the default font (the system font at 12 points); a QApplication must exist.
    App();

    // Runs the event loop until the application quits.
    int run();
    // Closes every window, hidden ones included (each close handler runs), then ends the loop.
    static void quit();
};
