// The delegate's window half: the main window and its menu bar, the help
// window, the menu's commands and the fit to the screen.
#include "FuzzmoorBuilder/AppDelegate.h"

#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigNotificationNames.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinFuzzmoorUI/Board/BoardActions.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "FuzzmoorBuilder/ApplicationMenu.h"
#include "FuzzmoorBuilder/StartTiming.h"
#include "FuzzmoorBuilder/WindowFrame.h"
#include "FuzzmoorBuilder/WindowPresenter.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/NotificationCenter.h"
#include "Platform/OutsideFile.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor {

namespace {

constexpr const char* logPrefix = "[FuzzmoorBuilder] ";
constexpr std::string_view windowTitle = "Fuzzmoor Builder — Brellin Pedalboard";

/// The focused text field's own history, when it has a step to take: undo,
/// or redo when `redo`. False when no text field has the focus or its
/// history has nothing that way.
bool textFieldHistoryStep(bool redo) {
    // Without a focused widget this is null, and a cast of null gives null, so the function falls
    // through to its last check and returns false.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        // A focused field with nothing to take back answers false instead of swallowing the
        // command, so the caller goes on to the rig's history.
        if (redo ? !line->isRedoAvailable() : !line->isUndoAvailable()) return false;
        redo ? line->redo() : line->undo();
        return true;
    }
    // QTextEdit and QPlainTextEdit share no text base class, but both keep their history in a
    // QTextDocument, so one check below serves the two.
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(focus)) document = text->document();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) document = plain->document();
    if (document == nullptr || (redo ? !document->isRedoAvailable() : !document->isUndoAvailable())) return false;
    redo ? document->redo() : document->undo();
    return true;
}

/// Runs `painted` once, on the main executor's turn after the window's first paint.
class FirstFrameWatch final : public QObject {
public:
    // The window is the parent and deletes the watch along with itself, so the raw `new` in
    // openMainWindow() needs no owner.
    FirstFrameWatch(QObject* window, std::function<void()> painted) : QObject(window), _painted(std::move(painted)) {}

protected:
    // The filter sees the paint event before the window handles it, so the callback is posted
    // rather than called here: it runs after that paint instead of delaying it. Taking the filter
    // off and clearing `_painted` keep later paints from posting it again.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && _painted) {
            watched->removeEventFilter(this);
            // The callback moves into the posted task, which therefore does not need this object
            // to be alive when it runs.
            platform::MainExecutor::current().post([painted = std::move(_painted)] { painted(); });
            _painted = nullptr;
        }
        // False passes the event on; returning true would keep the window from painting.
        return false;
    }

private:
    std::function<void()> _painted;
};

}  // namespace

// Searched for at each call instead of being kept as a pointer, so nothing here can dangle once
// the window's content is gone. Callers must expect null.
ui::FuzzmoorBuilderView* AppDelegate::mainView() const {
    QWidget* window = _window ? _window->window() : nullptr;
    return window != nullptr ? window->findChild<ui::FuzzmoorBuilderView*>() : nullptr;
}

ApplicationMenu* AppDelegate::menu() const {
    QWidget* window = _window ? _window->window() : nullptr;
    return window != nullptr ? window->findChild<ApplicationMenu*>() : nullptr;
}

// Makes the window object and its presenter; the menu bar itself follows in openMainWindow(),
// because it needs the opened widget as its parent. That method dereferences both pointers made
// here, so this one has to run first. The presenter gets a function rather than a widget and can
// ask for the window whenever it needs it.
void AppDelegate::buildMenu() {
    _window = std::make_unique<brellin::ui::BrellinWindow>(std::string(windowTitle), windowWidth, windowHeight);
    _presenter = std::make_unique<WindowPresenter>(_options.presenter, [this] { return _window->window(); });
}

// The steps depend on each other: opening creates the widget and its content, the menu needs that
// widget, and the digit shortcuts need both the content view and the menu's items.
void AppDelegate::openMainWindow() {
    brellin::CoreAudioDriver& device = *_coreDriver;
    _window->open([this, &device] {
        return new ui::FuzzmoorBuilderView(
            _fuzzmoor, *_library, [&device] { return device.deviceSampleRate(); }, nullptr, _midiController,
            _undoCoordinator, *_presenter, _preferences.get());
    });
    QWidget* window = _window->window();
    // The window becomes the menu's parent and deletes it, so the menu is not kept in a member;
    // menu() finds it again among the window's children.
    auto* menu = new ApplicationMenu(
        std::string(applicationName),
        {.about = [this] { aboutAction(); },
         .hide = [this] { hideAction(); },
         .quit = [this] { quitAction(); },
         .newRig = [this] { newRigAction(); },
         .saveRig = [this] { saveRigAction(); },
         .exportArchive = [this] { exportArchiveAction(); },
         .importArchive = [this] { importArchiveAction(); },
         .undo = [this] { undoAction(); },
         .redo = [this] { redoAction(); },
         .addBoard = [this] { addBoardAction(); },
         .toggleMute = [this] { toggleMuteAction(); },
         .toggleBypass = [this] { toggleBypassAction(); },
         .loadRigSlot = [this](int slot) { loadRigSlotAction(slot); },
         .chooseRecordingFolder = [this] { chooseRecordingFolderAction(); },
         .toggleRecording = [this] { toggleRecordingAction(); },
         .showHelp = [this] { showHelpAction(); },
         .rigNames =
             [this] {
                 // Read from the library each time the menu asks, so rigs added or renamed since
                 // the window opened show up.
                 std::vector<std::string> names;
                 for (const RigEntry& entry : _library->entries()) names.push_back(entry.name());
                 return names;
             }},
        window);
    // Shift turns the digit into another character on most layouts: the
    // view's key monitor finds the slot by the physical key.
    if (ui::FuzzmoorBuilderView* view = mainView())
        for (int slot = 0; slot < ApplicationMenu::setListSlots; ++slot)
            view->setDigitShortcut((slot + 1) % 10, true, [menu, slot] { menu->setListItems()[slot]->trigger(); });
    // Once the first frame is painted: the start's timing, then the library.
    // Both run later on the main executor: only while the delegate lives.
    auto* firstFrame = new FirstFrameWatch(window, [this, alive = std::weak_ptr<int>(_lifetime)] {
        // The task holds only a weak pointer to `_lifetime`; once the delegate is destroyed the
        // lock fails and `this` is not touched.
        if (!alive.lock()) return;
        reportStartTiming("first frame");
        startLibraryBootstrap();
    });
    window->installEventFilter(firstFrame);
    // A window that is not painted, for example one that starts out minimised, would otherwise
    // leave the library unloaded, so the bootstrap is also asked for after one second. Usually
    // both requests arrive; the bootstrap runs only once.
    platform::MainExecutor::current().postAfter(std::chrono::seconds(1), [this, alive = std::weak_ptr<int>(_lifetime)] {
        if (alive.lock()) startLibraryBootstrap();
    });
    // The rig is kept whenever the player turns to another application.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, menu, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) resignActive();
    });
}

// Does nothing without an open window or a screen. The window has to be open already, since its
// frame is measured here.
void AppDelegate::fitWindowToScreen() {
    QWidget* window = _window ? _window->window() : nullptr;
    if (window == nullptr) return;
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    // The available area leaves out panels and docks where the desktop reports them, and its
    // origin need not be 0, 0, so the position is passed along with the size.
    const WindowRect frame =
        fittedWindowFrame({available.x(), available.y(), available.width(), available.height()});
    // The frame includes what the desktop draws around the content.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // setGeometry() places the content, while `frame` is meant for the whole window, so the
    // decorations are taken off. With a 30 pixel title bar and 1 pixel borders, left is 1, top 30,
    // extraWidth 2 and extraHeight 31: a frame of 1400 x 860 at 100, 50 gives content of 1398 x
    // 829 at 101, 80. While no decorations are reported, all four are 0.
    const int left = inner.left() - outer.left();
    const int top = inner.top() - outer.top();
    const int extraWidth = outer.width() - inner.width();
    const int extraHeight = outer.height() - inner.height();
    window->setGeometry(frame.x + left, frame.y + top, frame.width - extraWidth, frame.height - extraHeight);
}

void AppDelegate::closeWindows() {
    if (_helpWindow) _helpWindow->close();
    if (_window) _window->close();
    // Qt carries out deleteLater() from the event loop, which may not run again by now. Sending
    // the deferred deletions here, for every receiver, destroys the widgets before this returns.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AppDelegate::resignActive() { RigStore::save(*_fuzzmoor); }

// With a presenter `closed` runs when the button is pressed; without one it runs before this
// function returns. Callers have to be ready for both.
void AppDelegate::alert(std::string title, std::string text, std::function<void()> closed) {
    if (!_presenter) {
        // No window to show it in: the log says it.
        platform::logLine(std::string(logPrefix) + title + ": " + text);
        // Calling an empty std::function throws, and `closed` is empty by default.
        if (closed) closed();
        return;
    }
    _presenter->alert({.title = std::move(title),
                       .text = std::move(text),
                       .buttons = {{"OK", brellin::ui::AlertButton::Role::accept, std::move(closed)}}});
}

// While the library is loading or an alert is up, the paths only join the queue. An alert's `next`
// picks them up when it is closed.
void AppDelegate::openDocuments(const std::vector<std::filesystem::path>& paths) {
    _documents.insert(_documents.end(), paths.begin(), paths.end());
    if (_libraryReady && !_documentAlertUp) openNextDocument();
}

// Takes documents until the queue is empty or an alert waits for its answer. With a window,
// `_documentAlertUp` stays true after an alert and ends the loop; the answer calls `next`, which
// starts it again. Without a window, `next` runs inside alert() and handles the rest of the queue
// in a nested call, after which the outer loop finds nothing left.
void AppDelegate::openNextDocument() {
    while (!_documents.empty() && !_documentAlertUp) {
        // Copied, because pop_front() destroys the element, and the handler below still needs the
        // name.
        const std::filesystem::path path = _documents.front();
        _documents.pop_front();
        const auto next = [this] {
            _documentAlertUp = false;
            openNextDocument();
        };
        try {
            // Regular files only, opened without blocking: a FIFO or a device
            // is refused at once, and a file past the import cap unread.
            const std::string bytes = platform::readOutsideFile(path, platform::JsonLimits{}.maxBytes);
            const FuzzmoorDocument document = FuzzmoorDocument::decoded(bytes, "Imported Rig");
            if (document.kind() == FuzzmoorDocument::Kind::board) {
                // Set before alert() is called, not after: without a window the alert runs `next`
                // at once, which clears the flag, and setting it afterwards would leave it true
                // and the queue stuck.
                _documentAlertUp = true;
                alert("Board Document",
                      "This file is a single board. Open a rig, then load the board from the board editor's Versions menu.",
                      next);
                continue;
            }
            // An archive without rigs is passed over silently and the loop takes the next
            // document.
            if (document.rigEntries().value_or(std::vector<RigEntry>()).empty()) continue;
            // The import uses the bytes that were just checked rather than reading the file again,
            // so a change on disk in between makes no difference.
            const std::int64_t added = _library->importArchive(bytes, "Imported Rig");
            _documentAlertUp = true;
            if (added == 1)
                alert("Rig Imported", "Added 1 rig to your library. Select it in the Rigs sidebar to load it.", next);
            else
                alert("Rigs Imported",
                      "Added " + std::to_string(added) + " rigs to your library. Select one in the Rigs sidebar to load it.",
                      next);
        } catch (const std::exception& error) {
            // Failures to read, decode or import all end here with the same text for the player.
            // The exception's own message is copied into a string, since the exception is gone by
            // the time the alert is answered, and is logged then.
            _documentAlertUp = true;
            alert("Couldn’t Open File", "“" + path.filename().string() + "” is not a readable Fuzzmoor document.",
                  [next, line = std::string(logPrefix) + "open document failed: " + error.what()] {
                      platform::logLine(line);
                      next();
                  });
        }
    }
}

void AppDelegate::raiseMainWindow() {
    QWidget* window = _window ? _window->window() : nullptr;
    if (window == nullptr) return;
    // raise() alone would not bring back a minimised window, so it is restored first;
    // activateWindow() then asks for the keyboard focus.
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void AppDelegate::newRigAction() { platform::NotificationCenter::defaultCenter().post(NotificationName::newRig); }

void AppDelegate::saveRigAction() { platform::NotificationCenter::defaultCenter().post(NotificationName::saveRig); }

// The slot travels as the notification's value and counts from 0, so the item numbered 1 posts 0.
void AppDelegate::loadRigSlotAction(int slot) {
    platform::NotificationCenter::defaultCenter().post(NotificationName::loadRigSlot, slot);
}

void AppDelegate::exportArchiveAction() {
    _presenter->chooseFile({
        .mode = brellin::ui::FileChooserRequest::Mode::save,
        .title = "Export Archive",
        .suggestedName = "Fuzzmoor Library." + std::string(FuzzmoorDocument::fileExtension),
        .nameFilters = {std::string(FuzzmoorDocumentType::fuzzmoorDocument.nameFilter)},
        .done =
            [this](std::optional<std::string> path) {
                // No path means that no file was chosen, and nothing is written.
                if (!path) return;
                try {
                    // The library is encoded only now, after the choice, and before the write
                    // begins: if the encoding throws, the chosen file has not been touched.
                    platform::writeFileAtomically(*path, _library->exportDocumentData());
                } catch (const std::exception& error) {
                    // The player never reads the log: the failure is told.
                    platform::logLine(std::string(logPrefix) + "export library failed: " + error.what());
                    alert("Couldn’t Export Library", error.what());
                }
            },
    });
}

void AppDelegate::importArchiveAction() {
    std::vector<std::string> filters;
    for (const DocumentContentType& type : FuzzmoorDocumentType::readableContentTypes)
        filters.emplace_back(type.nameFilter);
    _presenter->chooseFile({
        .mode = brellin::ui::FileChooserRequest::Mode::open,
        .title = "Import Archive",
        .nameFilters = std::move(filters),
        .done =
            [this](std::optional<std::string> path) {
                if (!path) return;
                try {
                    // Held to the same size cap as documents opened from outside. The number of
                    // added rigs is not used: here only a failure raises an alert.
                    _library->importArchive(platform::readOutsideFile(*path, platform::JsonLimits{}.maxBytes),
                                            "Imported Rig");
                } catch (const std::exception& error) {
                    platform::logLine(std::string(logPrefix) + "import library failed: " + error.what());
                    alert("Couldn’t Import Archive", error.what());
                }
            },
    });
}

void AppDelegate::undoAction() {
    // Typing in a field is taken back before any rig edit.
    if (!textFieldHistoryStep(false)) _undoCoordinator->undo();
}

void AppDelegate::redoAction() {
    if (!textFieldHistoryStep(true)) _undoCoordinator->redo();
}

void AppDelegate::addBoardAction() {
    try {
        ui::addFinalisedBoard(*_fuzzmoor, _undoCoordinator.get());
    } catch (const std::exception& error) {
        platform::logLine(std::string(logPrefix) + "addBoard failed: " + error.what());
        alert("Couldn’t Add Board", error.what());
    }
}

namespace {
/// A toggle's item after its command: its title and check follow the state now.
void retitle(QAction* item, bool on, const char* onTitle, const char* offTitle) {
    // The title names what the next click will do, not the current state: a muted rig shows
    // "Unmute Rig" with a check mark.
    item->setText(on ? onTitle : offTitle);
    // Qt has already flipped the check mark of a clicked item; setting it from the state keeps the
    // two in step. It does not emit triggered(), so the command is not run again.
    item->setChecked(on);
}
}  // namespace

void AppDelegate::toggleMuteAction() {
    _fuzzmoor->toggleRigMuted();
    // The state is read back after the toggle. With no open window there is no item to update, but
    // the rig is still toggled.
    if (ApplicationMenu* items = menu()) retitle(items->muteItem(), _fuzzmoor->rigMuted.get(), "Unmute Rig", "Mute Rig");
}

void AppDelegate::toggleBypassAction() {
    _fuzzmoor->toggleRigBypassed();
    if (ApplicationMenu* items = menu())
        retitle(items->bypassItem(), _fuzzmoor->rigBypassed.get(), "Re-engage Rig", "Bypass Rig");
}

void AppDelegate::chooseRecordingFolderAction() {
    _presenter->chooseFile({
        .mode = brellin::ui::FileChooserRequest::Mode::folder,
        .title = "Select a folder for recording output",
        .acceptTitle = "Choose",
        .done =
            [this](std::optional<std::string> path) {
                if (path) _fuzzmoor->assignRecordingFolder(std::filesystem::path(*path));
            },
    });
}

void AppDelegate::toggleRecordingAction() {
    if (_fuzzmoor->isRecording.get()) {
        _fuzzmoor->stopRecording();
    } else {
        try {
            _fuzzmoor->startRecording();
        } catch (const std::exception& error) {
            platform::logLine(std::string(logPrefix) + "startRecording() failed: " + error.what());
            alert("Couldn’t Start Recording", error.what());
        }
    }
    // The title follows the recording state rather than the request, so a start that failed leaves
    // "Start Recording" in place.
    if (ApplicationMenu* items = menu())
        items->recordItem()->setText(_fuzzmoor->isRecording.get() ? "Stop Recording" : "Start Recording");
}

void AppDelegate::showHelpAction() {
    // The window object is made once and kept, while its content is built anew each time Help is
    // shown.
    if (!_helpWindow)
        _helpWindow = std::make_unique<brellin::ui::BrellinWindow>("Fuzzmoor Help", helpWindowWidth, helpWindowHeight);
    // Showing replaces the help window there was: one at most.
    _helpWindow->open([this] { return new ui::HelpView([this] { _helpWindow->close(); }); });
}

void AppDelegate::aboutAction() {
    alert(std::string(applicationName), std::string(applicationName) + " " + std::string(applicationVersion()));
}

void AppDelegate::hideAction() {
    // Top-level widgets include hidden ones, such as closed menus, and showMinimized() would make
    // those visible. Minimised windows can still be brought back from the desktop.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->showMinimized();
}

void AppDelegate::quitAction() {
    // Every window closed: the application quits as when the last one goes.
    if (_helpWindow) _helpWindow->close();
    // The help window goes first, because a window left open would keep the application from
    // quitting with its last one.
    if (QWidget* window = _window ? _window->window() : nullptr) window->close();
}

}  // namespace fuzzmoor
