/*
 * Builds the window's menu bar: File holds Quit, and Edit holds an Undo that stays disabled, then
 * Cut, Copy, Paste and Clear, which act on whichever QLineEdit or QPlainTextEdit has focus.
 * applies judges an edit from the focused widget's selection, its read-only flag and the
 * clipboard. carryOut asks applies again before acting, so a shortcut pressed with nothing to do
 * does nothing. install hooks the undo filter only onto the line edits that exist when it runs, so
 * it must come after the window's fields are created.
 */
#include "MenuBar1.h"

#include "App.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <memory>

namespace {

enum class Edit { Cut, Copy, Paste, Clear };

// Cut and Clear need a selection in an editable field, Copy needs only a selection, and Paste
// needs a non-empty clipboard and an editable field; any other focused widget, or none, gives
// false.
bool applies(Edit edit) {
    QWidget* focus = QApplication::focusWidget();
    const bool clip = !QApplication::clipboard()->text().isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        const bool sel = line->hasSelectedText();
        switch (edit) {
        case Edit::Copy:
            return sel;
        case Edit::Paste:
            return clip && !line->isReadOnly();
        default:
            return sel && !line->isReadOnly();
        }
    }
    if (auto* area = qobject_cast<QPlainTextEdit*>(focus)) {
        const bool sel = area->textCursor().hasSelection();
        switch (edit) {
        case Edit::Copy:
            return sel;
        case Edit::Paste:
            return clip && !area->isReadOnly();
        default:
            return sel && !area->isReadOnly();
        }
    }
    return false;
}

// Shortcuts stay enabled outside the open menu, so this check is what keeps them from acting on a
// read-only field or an empty selection.
void carryOut(Edit edit) {
    if (!applies(edit))
        return;
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        switch (edit) {
        case Edit::Cut:
            line->cut();
            break;
        case Edit::Copy:
            line->copy();
            break;
        case Edit::Paste:
            line->paste();
            break;
        case Edit::Clear:
            // applies has ensured a selection, so del removes it rather than the character after
            // the cursor.
            line->del();
            break;
        }
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(focus)) {
        switch (edit) {
        case Edit::Cut:
            area->cut();
            break;
        case Edit::Copy:
            area->copy();
            break;
        case Edit::Paste:
            area->paste();
            break;
        case Edit::Clear:
            // Removing the cursor's selection deletes the selected text without touching the
            // clipboard.
            area->textCursor().removeSelectedText();
            break;
        }
    }
}

// A line edit undoes on its own, by Ctrl+Z or from its right-click menu; Undo belongs to the
// disabled menu item, so both ways are taken away from the window's line edits.
class NoUndoKey : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Shows the field's standard context menu with Undo and Redo greyed out, and swallows key
    // presses that match the platform's Undo sequence; every other event passes on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu) {
            auto* field = qobject_cast<QLineEdit*>(watched);
            if (field == nullptr)
                return false;
            // The menu is built for each right-click and freed when exec returns.
            std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            for (QAction* action : menu->actions()) {
                // Actions are matched by their translated captions, so an entry whose caption does
                // not start with these texts stays enabled.
                if (action->text().startsWith(QLineEdit::tr("&Undo")) ||
                    action->text().startsWith(QLineEdit::tr("&Redo")))
                    action->setEnabled(false);
            }
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            // Returning true stops the line edit from also showing its own menu.
            return true;
        }
        return event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo);
    }
};

// An empty key sequence, as Clear has, leaves the action without a shortcut.
QAction* item(QMenu* menu, const char* name, const QString& text, const QKeySequence& keys) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    // the menu bar is the application's: its keys work from the debug window too
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

} // namespace

void MenuBar1::install(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MenuBar1"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QObject::connect(item(file, "FileQuit", QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q"))),
                     &QAction::triggered, [] { App::quit(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    // No handler is connected to Undo, and it is never re-enabled.
    QAction* undo = item(edit, "EditUndo", QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")));
    undo->setEnabled(false);
    // One filter, owned by the window, serves every line edit found at this moment; fields made
    // later are not filtered.
    auto* noUndo = new NoUndoKey(&window);
    for (QLineEdit* field : window.findChildren<QLineEdit*>())
        field->installEventFilter(noUndo);
    edit->addSeparator();
    const struct {
        const char* name;
        const char* text;
        const char* keys;
        Edit edit;
    } items[] = {{"EditCut", "Cut", "Ctrl+X", Edit::Cut},
                 {"EditCopy", "Copy", "Ctrl+C", Edit::Copy},
                 {"EditPaste", "Paste", "Ctrl+V", Edit::Paste},
                 {"EditClear", "Clear", "", Edit::Clear}};
    // The show and hide handlers each copy this list, so it outlives install.
    QList<QPair<QAction*, Edit>> actions;
    for (const auto& it : items) {
        QAction* a =
            item(edit, it.name, QString::fromLatin1(it.text), QKeySequence(QString::fromLatin1(it.keys)));
        // Each action captures its own Edit value, so the one carryOut serves all four.
        QObject::connect(a, &QAction::triggered, [e = it.edit] { carryOut(e); });
        actions.push_back({a, it.edit});
    }
    // enabled while the menu is open only when they apply; shortcuts check for themselves
    QObject::connect(edit, &QMenu::aboutToShow, [actions] {
        for (const auto& [a, e] : actions)
            a->setEnabled(applies(e));
    });
    // A disabled action's shortcut does not fire, so re-enabling on hide restores the keys;
    // carryOut still checks applies.
    QObject::connect(edit, &QMenu::aboutToHide, [actions] {
        for (const auto& [a, e] : actions)
            a->setEnabled(true);
    });
}
