#pragma once
// The application's long-lived objects and what it does at start and at quit:
// the audio driver, the synthesis engine on it, the session coordinator with
// the autosaved rig or a first board, the MIDI controller, the rig library's
// one store and the preferences. Everything here runs on the main thread; the
// delegate does no audio work itself.
//
// With a window, launching opens the main window with its menu bar and leaves
// the engine idle until the player presses Start. Without one (`--headless`,
// no display), `main` stands in for the Start button: it makes the delegate,
// calls `finishLaunching()` and `start()` and, once told to quit,
// `terminate()`.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {
class AudioDriver;
class CoreAudioDriver;
class SynthesisEngine;
struct SynthesisEngineConfig;
}  // namespace brellin

namespace brellin::ui {
class BrellinWindow;
class Presenter;
}  // namespace brellin::ui

namespace platform {
class MidiBackend;
class MonotonicClock;
class Preferences;
class StandardFolders;
class WallClock;
}  // namespace platform

namespace fuzzmoor {

class Fuzzmoor;
class MIDIController;
class RigFiles;
class RigLibraryStore;
class UndoCoordinator;
class ApplicationMenu;
class WindowPresenter;

namespace ui {
class FuzzmoorBuilderView;
}

class AppDelegate {
public:
    /// What a test may set up differently; the application takes the defaults.
    struct Options {
        /// The kind of the first board's one pedal.
        std::string seedPedalType = "Overdrive";
        /// The engine's input channels. Without any, the first board is fed
        /// from the test loop instead of live input channel 0.
        int numInputChannels = 1;
        /// The MIDI controller's backend; none: the machine's MIDI service
        /// (FUZZMOOR_MIDI_BACKEND forces one), which on JACK joins the audio's
        /// client, so that the application is one client there.
        std::shared_ptr<platform::MidiBackend> midiBackend = {};
        /// The engine's clock, which its render-load meters and timers read;
        /// none: the main executor's.
        std::shared_ptr<platform::MonotonicClock> engineClock = {};
        /// Where the rig library (the data folder) and the preferences (the
        /// configuration folder) live; none: the process's standard folders.
        std::shared_ptr<const platform::StandardFolders> folders = {};
        /// The rig library's file layer; none: the file system.
        std::shared_ptr<RigFiles> libraryFiles = {};
        /// What dates the library's rigs and the window's saves; none: the system's clock.
        std::shared_ptr<const platform::WallClock> wallClock = {};
        /// Launching opens the main window (a Qt application must exist).
        bool window = false;
        /// Where the window's alerts, prompts and file choosers go; none:
        /// dialogs over the main window. Outlives the delegate.
        brellin::ui::Presenter* presenter = nullptr;
    };

    static constexpr int windowWidth = 1400;
    static constexpr int windowHeight = 860;
    static constexpr int helpWindowWidth = 560;
    static constexpr int helpWindowHeight = 720;

    /// On the device driver the backend choice gives (JACK, else PulseAudio,
    /// else ALSA, else the null device; FUZZMOOR_AUDIO_BACKEND forces one);
    /// prints the backends it passed over and why.
    AppDelegate();
    /// On `driver`: tests hand in one over a device of their own. The engine's
    /// timers run on the current main executor's clock.
    explicit AppDelegate(std::unique_ptr<brellin::CoreAudioDriver> driver);
    AppDelegate(std::unique_ptr<brellin::CoreAudioDriver> driver, Options options);
    /// On the backend choice's driver, as the application runs.
    explicit AppDelegate(Options options);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// The values the application's engine is built from, on `driver`.
    static brellin::SynthesisEngineConfig engineConfig(std::unique_ptr<brellin::AudioDriver> driver);

    brellin::CoreAudioDriver& coreDriver() const { return *_coreDriver; }
    const std::shared_ptr<brellin::SynthesisEngine>& engine() const { return _engine; }
    /// The session on the engine: made on the test loop, then given the
    /// autosaved rig, or the seed board when none could be restored.
    const std::shared_ptr<Fuzzmoor>& fuzzmoor() const { return _fuzzmoor; }
    /// The MIDI controller, client name "Fuzzmoor", made with the coordinator
    /// and started by finishLaunching().
    const std::shared_ptr<MIDIController>& midiController() const { return _midiController; }
    /// The application's one undo history (50 steps), made right after the
    /// MIDI controller; the window's views record their edits there.
    const std::shared_ptr<UndoCoordinator>& undoCoordinator() const { return _undoCoordinator; }
    /// The application's one rig library, made after the first board and not
    /// started: finishLaunching() starts it.
    RigLibraryStore& library() const { return *_library; }
    /// The application's preferences file, in its folder under the
    /// configuration folder; the views share it.
    platform::Preferences& preferences() const { return *_preferences; }

    /// What the application does once launching has finished, before the main
    /// loop runs: with a window, builds the menu; starts MIDI (device
    /// detection every second), autosaves the rig whenever the controller
    /// changes the MIDI map; with a window, opens it on the main view and fits
    /// it to the screen; and starts the library's bootstrap, which nothing
    /// waits for: the library loads, and on a first run takes the starter
    /// rigs, while the window paints or the engine plays. Without a window one
    /// line says how many rigs the library holds once it is done (the window's
    /// sidebar shows it). Once only.
    void finishLaunching();
    /// Starts the engine as the Start button does, without muting the rig
    /// input (with no window there is nothing to unmute it from), and prints
    /// one line: where the rig plays (the JACK client by name), or the
    /// start-failure alert as one line on standard error. False when the
    /// engine did not start; it is then idle.
    bool start();
    /// What quitting does: autosaves the rig, waits for the library's queued
    /// file writes, so that no rig saved before the quit is lost, then stops
    /// the engine.
    void terminate();

    // ---- The window --------------------------------------------------------------------

    /// The main window, "Fuzzmoor Builder — Brellin Pedalboard", 1400 x 860;
    /// on screen from finishLaunching() of a delegate with a window.
    brellin::ui::BrellinWindow& window() const { return *_window; }
    /// Made on the first Help command, 560 x 720; null before.
    brellin::ui::BrellinWindow* helpWindow() const { return _helpWindow.get(); }
    /// The main window's content while it is open, else null.
    ui::FuzzmoorBuilderView* mainView() const;
    /// The menu bar's items while the main window is open, else null.
    ApplicationMenu* menu() const;
    /// Closes the help window and the main window, and lets Qt delete them.
    void closeWindows();
    /// The application lost the focus: the rig is autosaved.
    void resignActive();

    // ---- Documents -----------------------------------------------------------------------

    /// Opens documents handed to the application (the command line, a second
    /// start), one after another in order: a rig archive's rigs are added to
    /// the library, a board document imports nothing; each outcome but an
    /// archive without rigs is told in an alert, and the next document waits
    /// for it. Without a window the alerts are log lines. Documents given
    /// before the library has loaded wait for it.
    void openDocuments(const std::vector<std::filesystem::path>& paths);
    void openDocument(const std::filesystem::path& path) { openDocuments({path}); }
    /// Brings the main window to the front (a second start asked for it).
    void raiseMainWindow();

    // ---- The menu's commands -----------------------------------------------------------

    void newRigAction();
    void saveRigAction();
    /// Posts the set-list slot (0 to 9).
    void loadRigSlotAction(int slot);
    void exportArchiveAction();
    void importArchiveAction();
    /// A focused text field's own undo (redo) first, else the rig's history.
    void undoAction();
    void redoAction();
    void addBoardAction();
    void toggleMuteAction();
    void toggleBypassAction();
    void chooseRecordingFolderAction();
    void toggleRecordingAction();
    void showHelpAction();
    void aboutAction();
    void hideAction();
    void quitAction();

private:

    /// An alert with one "OK" through the window's presenter; `closed` runs once it is answered.
    void alert(std::string title, std::string text, std::function<void()> closed = {});
    void buildMenu();
    void openNextDocument();
    /// The library's load and the starter rigs' installation, nothing waiting for it. Once.
    void startLibraryBootstrap();
    void openMainWindow();
    void fitWindowToScreen();

    /// The first board: one pedal of the seed kind, fed from live input
    /// channel 0 when the engine has inputs. A failure is printed and leaves
    /// no board behind; the start goes on without one.
    void seedBoard(const std::string& pedalType);

    // Owned by the engine; the engine outlives every use made here.
    brellin::CoreAudioDriver* _coreDriver = nullptr;
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    std::shared_ptr<MIDIController> _midiController;
    std::shared_ptr<UndoCoordinator> _undoCoordinator;
    // Before the library: the bootstrap's completion reads it while the store lives.
    std::unique_ptr<platform::Preferences> _preferences;
    std::unique_ptr<RigLibraryStore> _library;
    Options _options;
    std::unique_ptr<WindowPresenter> _presenter;
    std::unique_ptr<brellin::ui::BrellinWindow> _window;
    std::unique_ptr<brellin::ui::BrellinWindow> _helpWindow;
    std::deque<std::filesystem::path> _documents;
    bool _documentAlertUp = false;
    // Documents wait for the library's first load: an import adds to what it read.
    bool _libraryReady = false;
    bool _bootstrapStarted = false;
    // Lives as long as the delegate: work it posts checks it first.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace fuzzmoor
