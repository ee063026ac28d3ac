#pragma once
// The main window's menu bar: the application menu (About, Hide, Quit),
// File, Edit, Board, Rigs with its ten-slot Set List, Record and Help. Ctrl
// stands for the design's menu key; every shortcut works from any window of
// the application. The items call the delegate's commands; the Set List's
// titles are read afresh each time it opens. Main thread.
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace fuzzmoor {

/// The title of set-list slot `slot` (0 to 9) over the library's names in
/// display order: "3. Glide", or "3. —" past the last rig.
std::string setListTitle(int slot, const std::vector<std::string>& rigNames);

class ApplicationMenu final : public QObject {
    Q_OBJECT

public:
    struct Commands {
        std::function<void()> about;
        std::function<void()> hide;
        std::function<void()> quit;
        std::function<void()> newRig;
        std::function<void()> saveRig;
        std::function<void()> exportArchive;
        std::function<void()> importArchive;
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<void()> addBoard;
        std::function<void()> toggleMute;
        std::function<void()> toggleBypass;
        std::function<void(int slot)> loadRigSlot;
        std::function<void()> chooseRecordingFolder;
        std::function<void()> toggleRecording;
        std::function<void()> showHelp;
        /// The library's rig names in display order, for the set list.
        std::function<std::vector<std::string>()> rigNames;
    };

    static constexpr int setListSlots = 10;

    /// A menu bar (owned by `window`, which shows it) titled for `applicationName`.
    ApplicationMenu(const std::string& applicationName, Commands commands, QWidget* window);
    ~ApplicationMenu() override;

    QMenuBar* menuBar() const { return _bar; }
    QAction* muteItem() const { return _mute; }
    QAction* bypassItem() const { return _bypass; }
    QAction* undoItem() const { return _undo; }
    QAction* redoItem() const { return _redo; }
    QAction* recordItem() const { return _record; }
    QMenu* setListMenu() const { return _setList; }
    const std::vector<QAction*>& setListItems() const { return _setListItems; }
    /// The Set List's titles from the library as it stands.
    void refreshSetList();

private:
    Commands _commands;
    QMenuBar* _bar;
    QAction* _mute = nullptr;
    QAction* _bypass = nullptr;
    QAction* _undo = nullptr;
    QAction* _redo = nullptr;
    QAction* _record = nullptr;
    QMenu* _setList = nullptr;
    std::vector<QAction*> _setListItems;
};

}  // namespace fuzzmoor
