/*
 * Builds the main window's menu bar and turns each item into a call of one of the functions handed
 * in as `Commands`, so the menu knows nothing about rigs or the engine itself. The constructor
 * lays out all menus once and keeps pointers to the items whose title or check mark changes later.
 * Those are updated from outside after a command, except for the set list, which asks for the rig
 * names again whenever it is about to open. Menu and bar are children of the window and go with
 * it.
 */
#include "FuzzmoorBuilder/ApplicationMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <utility>

namespace fuzzmoor {

// Slots count from 0 and are shown from 1. With two rigs A and B, slot 1 gives "2. B", and slot 2,
// which has no rig, gives "3. —".
std::string setListTitle(int slot, const std::vector<std::string>& rigNames) {
    const std::string number = std::to_string(slot + 1) + ". ";
    if (slot >= 0 && static_cast<std::size_t>(slot) < rigNames.size()) return number + rigNames[static_cast<std::size_t>(slot)];
    return number + "—";
}

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

/// An item calling `command`, its shortcuts working from every window of the application.
QAction* addItem(QMenu* menu, const QString& title, const std::function<void()>& command,
                 const QList<QKeySequence>& shortcuts = {}) {
    QAction* item = menu->addAction(title);
    item->setShortcuts(shortcuts);
    item->setShortcutContext(Qt::ApplicationShortcut);
    // The lambda keeps its own copy of the command, since the reference is not valid for as long
    // as the item lives. A command left empty makes the item do nothing.
    QObject::connect(item, &QAction::triggered, item, [command] {
        if (command) command();
    });
    return item;
}

}  // namespace

ApplicationMenu::ApplicationMenu(const std::string& applicationName, Commands commands, QWidget* window)
    : QObject(window), _commands(std::move(commands)), _bar(new QMenuBar(window)) {
    // Keeps the bar inside the window, even on desktops that would show it in a global bar.
    _bar->setNativeMenuBar(false);
    // The layout then reserves room for the bar above the content. It has to exist already, so the
    // window's content comes before the menu.
    if (window != nullptr && window->layout() != nullptr) window->layout()->setMenuBar(_bar);

    QMenu* application = _bar->addMenu(text(applicationName));
    addItem(application, text("About " + applicationName), _commands.about);
    application->addSeparator();
    addItem(application, text("Hide " + applicationName), _commands.hide, {QKeySequence(Qt::CTRL | Qt::Key_H)});
    application->addSeparator();
    addItem(application, text("Quit " + applicationName), _commands.quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)});

    QMenu* file = _bar->addMenu("File");
    addItem(file, "New Rig", _commands.newRig, {QKeySequence(Qt::CTRL | Qt::Key_N)});
    addItem(file, "Save Rig", _commands.saveRig, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    file->addSeparator();
    addItem(file, "Export Archive…", _commands.exportArchive, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    addItem(file, "Import Archive…", _commands.importArchive, {QKeySequence(Qt::CTRL | Qt::Key_I)});

    QMenu* edit = _bar->addMenu("Edit");
    _undo = addItem(edit, "Undo", _commands.undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    _redo = addItem(edit, "Redo", _commands.redo, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

    QMenu* board = _bar->addMenu("Board");
    addItem(board, "Add Board", _commands.addBoard, {QKeySequence(Qt::CTRL | Qt::Key_B)});
    board->addSeparator();
    _mute = addItem(board, "Mute Rig", _commands.toggleMute, {QKeySequence(Qt::CTRL | Qt::Key_M)});
    _mute->setCheckable(true);
    _bypass = addItem(board, "Bypass Rig", _commands.toggleBypass);
    _bypass->setCheckable(true);

    QMenu* rigs = _bar->addMenu("Rigs");
    _setList = rigs->addMenu("Set List");
    for (int slot = 0; slot < setListSlots; ++slot) {
        // Slots 0 to 8 take the keys 1 to 9. Qt's key code after 9 is the colon, not 0, so slot 9
        // is given Key_0 explicitly.
        const Qt::Key digit = slot < 9 ? static_cast<Qt::Key>(Qt::Key_1 + slot) : Qt::Key_0;
        QAction* item = addItem(_setList, text(setListTitle(slot, {})),
                                [this, slot] {
                                    if (_commands.loadRigSlot) _commands.loadRigSlot(slot);
                                },
                                {QKeySequence(Qt::CTRL | Qt::SHIFT | digit)});
        // refreshSetList() reads the slot back from here to number the item.
        item->setData(slot);
        _setListItems.push_back(item);
    }
    // Names are fetched only as the menu opens; until then the items show a dash.
    connect(_setList, &QMenu::aboutToShow, this, &ApplicationMenu::refreshSetList);

    QMenu* record = _bar->addMenu("Record");
    addItem(record, "Choose Recording Folder…", _commands.chooseRecordingFolder);
    record->addSeparator();
    _record = addItem(record, "Start Recording", _commands.toggleRecording, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)});

    QMenu* help = _bar->addMenu("Help");
    addItem(help, "Fuzzmoor Help", _commands.showHelp,
            {QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::Key_F1)});
}

ApplicationMenu::~ApplicationMenu() = default;

void ApplicationMenu::refreshSetList() {
    const std::vector<std::string> names = _commands.rigNames ? _commands.rigNames() : std::vector<std::string>();
    for (QAction* item : _setListItems) item->setText(text(setListTitle(item->data().toInt(), names)));
}

}  // namespace fuzzmoor
