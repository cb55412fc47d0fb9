// The application's menu bar: File (Quit) and Edit (Undo, Cut, Copy, Paste, Clear).
// Cut, Copy, Paste and Clear work on the focused text field; nothing carries out Undo.
#pragma once

class QMainWindow;

class MenuBar1 {
  public:
    static void install(QMainWindow& window);
};
