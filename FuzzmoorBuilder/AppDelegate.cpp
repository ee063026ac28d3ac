#include "FuzzmoorBuilder/AppDelegate.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "FuzzmoorBuilder/StartReport.h"
#include "FuzzmoorBuilder/StartTiming.h"
#include "FuzzmoorBuilder/WindowPresenter.h"
#include "BrellinUI/BrellinWindow.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "Platform/Log.h"
#include "Platform/Midi/MidiBackendChoice.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"
#include "Platform/Preferences.h"
#include "Platform/StandardFolders.h"

#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor {

namespace {

constexpr const char* logPrefix = "[FuzzmoorBuilder] ";

/// The driver on the backend the machine offers; the choice says what it
/// passed over.
std::unique_ptr<brellin::CoreAudioDriver> defaultDriver() {
    const platform::AudioBackendChoice choice = platform::chooseAudioBackendReporting(
        platform::standardAudioBackendCandidates(), platform::forcedAudioBackendName());
    for (const std::string& line : audioChoiceLines(choice)) platform::logLine(line);
    return std::make_unique<brellin::CoreAudioDriver>(choice.backend);
}

/// The MIDI service the machine offers; on JACK, on the audio's own client.
std::shared_ptr<platform::MidiBackend> defaultMidiBackend(brellin::CoreAudioDriver& driver) {
    return platform::chooseMidiBackend(driver.backend().jackClientHost());
}

}  // namespace

brellin::SynthesisEngineConfig AppDelegate::engineConfig(std::unique_ptr<brellin::AudioDriver> driver) {
    return brellin::SynthesisEngineConfig{
        .blockSize = 512,
        .controlBlockSize = std::nullopt,  // the driver's suggestion
        .sampleRate = 48000.0,
        .numOutputChannels = 2,
        .numInputChannels = 1,
        .numAudioBuses = 256,
        .numControlBuses = 4096,
        .eventQueueCapacity = 1024,
        .maxEventsPerBlock = 256,
        .driver = std::move(driver),
        .clock = platform::MainExecutor::current().clock(),
    };
}

AppDelegate::AppDelegate() : AppDelegate(defaultDriver()) {}

AppDelegate::AppDelegate(std::unique_ptr<brellin::CoreAudioDriver> driver)
    : AppDelegate(std::move(driver), Options{}) {}

AppDelegate::AppDelegate(Options options) : AppDelegate(defaultDriver(), std::move(options)) {}

AppDelegate::AppDelegate(std::unique_ptr<brellin::CoreAudioDriver> driver, Options options)
    : _coreDriver(driver.get()), _options(options) {
    platform::precondition(driver != nullptr, "AppDelegate needs a driver");
    brellin::SynthesisEngineConfig config = engineConfig(std::move(driver));
    config.numInputChannels = options.numInputChannels;
    if (options.engineClock) config.clock = options.engineClock;
    _engine = brellin::SynthesisEngine::make(std::move(config));
    _fuzzmoor = std::make_shared<Fuzzmoor>(_engine, InputSource::testLoop(),
                                           Fuzzmoor::Settings{.tapClock = _engine->clock()});
    _midiController = std::make_shared<MIDIController>(
        _engine, _fuzzmoor, "Fuzzmoor",
        options.midiBackend ? options.midiBackend : defaultMidiBackend(*_coreDriver));
    _undoCoordinator = std::make_shared<UndoCoordinator>(_fuzzmoor, UndoCoordinator::defaultDepth);
    // The last run's rig comes back while the engine is still stopped, so its
    // channel layout can be applied; the seed board is for a start without one.
    if (!RigStore::restore(*_fuzzmoor)) seedBoard(options.seedPedalType);
    const platform::StandardFolders folders = options.folders ? *options.folders : platform::StandardFolders();
    _preferences = std::make_unique<platform::Preferences>(
        platform::Preferences::fileIn(folders.configuration(), applicationFolderName));
    _library = std::make_unique<RigLibraryStore>(
        RigLibraryStoreOptions{.files = options.libraryFiles, .clock = options.wallClock, .folders = folders});
}

void AppDelegate::seedBoard(const std::string& pedalType) {
    if (_engine->numInputChannels() > 0) _fuzzmoor->assignInputSource(InputSource::liveInput(0));
    std::shared_ptr<PedalBoard> board;
    try {
        board = _fuzzmoor->addBoard();
        // The edit replaces the board by one built whole from its record,
        // output stage included, so the seed never completes it itself.
        _fuzzmoor->appendPedal(PedalType(pedalType), board, PedalLane::main());
    } catch (const std::exception& error) {
        if (board) _fuzzmoor->removeBoard(board);
        platform::logLine(std::string(logPrefix) + "seed board failed: " + error.what());
    }
}

AppDelegate::~AppDelegate() { closeWindows(); }

void AppDelegate::finishLaunching() {
    if (_options.window) buildMenu();
    _midiController->start();
    // Held weakly: the controller lives as long as the delegate, and the
    // callback must never keep the session alive past it.
    _midiController->onMapChanged = [weak = std::weak_ptr<Fuzzmoor>(_fuzzmoor)] {
        if (const auto fuzzmoor = weak.lock()) RigStore::save(*fuzzmoor);
    };
    if (_options.window) {
        openMainWindow();
        fitWindowToScreen();
        // The first frame comes before the starter rigs are installed: the
        // bootstrap waits for the window's first paint (or a second, for a
        // window that is never shown).
        return;
    }
    startLibraryBootstrap();
}

void AppDelegate::startLibraryBootstrap() {
    if (_bootstrapStarted) return;
    _bootstrapStarted = true;
    // Without a window the line stands in for the sidebar's loading state.
    // The completion runs only while the library lives, and the delegate owns it.
    RigLibraryBootstrap::bootstrap(*_library, *_preferences, [this] {
        _libraryReady = true;
        reportStartTiming("library ready");
        openDocuments({});
        if (_options.window) return;
        platform::logLine(std::string(logPrefix) + "rig library ready: " + std::to_string(_library->entries().size()) +
                          " rigs");
    });
}

bool AppDelegate::start() {
    try {
        _engine->start();
    } catch (const std::exception& error) {
        platform::logErrorLine(startFailureLine(error, _coreDriver->backend()));
        return false;
    }
    platform::logLine(startLine(*_coreDriver, _engine->sampleRate()));
    return true;
}

void AppDelegate::terminate() {
    // The rig first: it is what the next start comes back to.
    RigStore::save(*_fuzzmoor);
    _library->flushPendingWrites();
    _engine->stop();
}

}  // namespace fuzzmoor
