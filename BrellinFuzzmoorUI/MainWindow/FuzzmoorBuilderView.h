#pragma once
// The main window's content: the rig library column beside the content
// column, on the window's dark ground, with every sheet and alert of the
// window presented from its one `MainWindowState`. It owns no model object:
// the coordinator, the library, the MIDI controller and the undo history are
// shared with it.
//
// While shown it watches every key press of the application: a press the MIDI
// controller's key bindings take (or learn) is swallowed; Ctrl with a digit
// key runs the digit shortcut set for it; anything else goes on. At its first
// show it checks the microphone access of a rig on live input and, once the
// library has loaded, whether the library could sync but does not. While a
// key, footswitch or pedal is being learnt, an orange banner says so at the
// top. Main thread.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Midi/KeyPress.h"
#include "BrellinFuzzmoorUI/MainWindow/MainWindowState.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QDialog;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace brellin::ui {
class Presenter;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace platform {
class Preferences;
}

namespace fuzzmoor {
class Fuzzmoor;
class MIDIController;
class RigLibraryStore;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardsSheetView;
class ContentColumn;
class HelpView;
class LibraryFailureAlerts;
class MIDIMappingSheet;
class RigCommands;
class RigLibrarySidebarView;
class RigNamePromptHost;
class SettingsSheet;
class XkbKeymap;
struct RigLibrarySidebarActions;
struct ViewContext;

class FuzzmoorBuilderView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int rowSpacing = 14;
    static constexpr int minimumWidth = 936;
    static constexpr int minimumHeight = 460;

    /// The coordinator, the library, the device's rate (none until it reports
    /// one), what picks an input the engine lacks (the application has none),
    /// the MIDI controller and the undo history (each may be absent),
    /// where alerts and prompts go, and the preferences Restore Starter Rigs
    /// records its seed in (none: not recorded). The library, the presenter
    /// and the preferences outlive the view.
    FuzzmoorBuilderView(std::shared_ptr<Fuzzmoor> fuzzmoor, RigLibraryStore& library,
                        std::function<std::optional<double>()> hardwareSampleRate,
                        std::function<void()> onEnableLiveInput, std::shared_ptr<MIDIController> midi,
                        std::shared_ptr<UndoCoordinator> undo, brellin::ui::Presenter& presenter,
                        platform::Preferences* preferences = nullptr, QWidget* parent = nullptr);
    ~FuzzmoorBuilderView() override;

    const MainWindowState& state() const { return _state; }
    /// Changes the state, then presents what it now asks for and closes what
    /// it no longer does; a turned refresh token rebuilds the content column
    /// on the main executor's next turn.
    void changeState(const std::function<void(MainWindowState&)>& change);

    /// Switches the rig to `source`: the engine stopped around it when it
    /// ran, the rig autosaved when the switch worked, the column rebuilt.
    void setInputSource(const InputSource& source);
    /// An input picker's choice (header or settings sheet): -1 the test loop
    /// at once; a channel the engine has once the microphone permission
    /// answers (refused: the alert and the test loop); any other the live
    /// input enabler, if there is one. Only the newest choice's answer counts.
    void chooseInput(int selection);
    /// After the engine settings applied a layout or pressed Start or Stop:
    /// the column rebuilt, the rig autosaved with its channel counts.
    void markConfigApplied();
    /// Tests only: what asks for the microphone in place of the platform.
    using MicrophoneRequest = std::function<void(std::function<void(bool granted)>)>;
    void setMicrophoneRequestForTesting(MicrophoneRequest request);
    /// The cloud check: alerts once when the library has loaded, could sync
    /// and does not.
    void checkICloudStatus();
    /// What the key monitor does with one press; true when it was used (the
    /// press is then swallowed).
    bool handleKeyPress(const LinuxKeyPress& press);
    /// Ctrl (with Shift when `shift`) and the digit key `digit` run `action`;
    /// an empty action removes the shortcut.
    void setDigitShortcut(int digit, bool shift, std::function<void()> action);
    /// Adds a finalised board as one undo step ("Add Board"); a failure is
    /// logged and the board it left removed. Throws nothing.
    void addBoard();

    /// The rig commands the library column, the menu's notifications and
    /// the board bar's clear start.
    RigCommands& rigCommands() const { return *_rigCommands; }
    RigLibrarySidebarView* sidebar() const { return _sidebar; }
    QFrame* divider() const { return _divider; }
    ContentColumn* contentColumn() const { return _column; }
    /// The banner, shown only while learn waits.
    QWidget* learnBanner() const;
    /// The sheets while up, else null.
    MIDIMappingSheet* midiSheet() const;
    QDialog* midiSheetDialog() const;
    QDialog* helpSheet() const;
    QDialog* rigsSheet() const;
    BoardsSheetView* boardsSheet() const;
    SettingsSheet* settingsSheet() const;
    /// The key monitor's keymap; none where none could be made.
    const XkbKeymap* keymap() const { return _keymap.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class KeyMonitor;
    class LearnBanner;
    class PresenterRigDialogs;
    struct Sheets;

    /// What the faces read: the history, the tempo switch, the MIDI map, the rebuild, the presenter.
    ViewContext viewContext() const;
    RigLibrarySidebarActions sidebarActions();
    void rebuildContentColumn();
    void present(const MainWindowState& before);
    void presentAlerts();
    void presentSheets();
    void installKeyMonitor();
    void removeKeyMonitor();
    void checkMicrophoneAccess();
    void learnTargetChanged();
    void placeLearnBanner();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    RigLibraryStore& _library;
    std::function<std::optional<double>()> _hardwareSampleRate;
    std::function<void()> _onEnableLiveInput;
    std::shared_ptr<MIDIController> _midi;
    std::shared_ptr<UndoCoordinator> _undo;
    brellin::ui::Presenter& _presenter;

    MainWindowState _state;
    bool _rebuildQueued = false;
    bool _shownOnce = false;
    std::map<std::pair<int, bool>, std::function<void()>> _digitShortcuts;
    /// Counts input choices: an answer for an older one is dropped.
    std::uint64_t _inputChoices = 0;
    MicrophoneRequest _requestMicrophone;
    std::unique_ptr<XkbKeymap> _keymap;

    RigLibrarySidebarView* _sidebar = nullptr;
    QFrame* _divider = nullptr;
    QVBoxLayout* _columnHolder = nullptr;
    ContentColumn* _column = nullptr;
    LearnBanner* _banner = nullptr;
    std::unique_ptr<Sheets> _sheets;
    std::unique_ptr<RigNamePromptHost> _namePrompts;
    std::unique_ptr<LibraryFailureAlerts> _failureAlerts;
    std::unique_ptr<PresenterRigDialogs> _rigDialogs;
    std::unique_ptr<RigCommands> _rigCommands;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
    // Lives as long as the view: answers and posted work check it first.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace fuzzmoor::ui
