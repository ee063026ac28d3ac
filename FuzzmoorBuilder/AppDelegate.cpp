#include "FuzzmoorBuilder/AppDelegate.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Drivers/DefaultAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor {

namespace {

constexpr const char* logPrefix = "[FuzzmoorBuilder] ";
constexpr const char* nullBackendName = "null";

/// A rate as the alerts write it: a whole number, the fraction dropped.
std::string wholeHertz(double rate) { return std::to_string(brellin::saturatingInt64(rate)); }

/// What the player knows the backends as.
std::string backendDisplayName(const std::string& name) {
    if (name == "jack") return "JACK";
    if (name == "pulse") return "PulseAudio";
    if (name == "alsa") return "ALSA";
    return name;
}

std::unique_ptr<brellin::CoreAudioDriver> defaultDriver() {
    std::unique_ptr<brellin::AudioDriver> driver = brellin::makeDefaultAudioDriver();
    auto* device = dynamic_cast<brellin::CoreAudioDriver*>(driver.get());
    platform::precondition(device != nullptr, "the default audio driver is a device driver");
    driver.release();
    return std::unique_ptr<brellin::CoreAudioDriver>(device);
}

/// The Start button's alert for `error`, as one line: its title, then its text.
std::string startFailureLine(const std::exception& error) {
    if (const auto* device = dynamic_cast<const brellin::CoreAudioError*>(&error);
        device != nullptr && device->kind() == brellin::CoreAudioError::Kind::sampleRateMismatch) {
        const std::string hardware = wholeHertz(device->deviceRate());
        return std::string(logPrefix) + "Sample Rate Mismatch: Requested " + wholeHertz(device->requested()) +
               " Hz, but the hardware is running at " + hardware + " Hz. Set the sample rate to " + hardware +
               " Hz and start again.";
    }
    return std::string(logPrefix) +
           "Couldn\u2019t Start Engine: The engine could not start with the chosen configuration: " + error.what();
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

AppDelegate::AppDelegate(std::unique_ptr<brellin::CoreAudioDriver> driver, Options options)
    : _coreDriver(driver.get()) {
    platform::precondition(driver != nullptr, "AppDelegate needs a driver");
    brellin::SynthesisEngineConfig config = engineConfig(std::move(driver));
    config.numInputChannels = options.numInputChannels;
    if (options.engineClock) config.clock = options.engineClock;
    _engine = brellin::SynthesisEngine::make(std::move(config));
    _fuzzmoor = std::make_shared<Fuzzmoor>(_engine, InputSource::testLoop(),
                                           Fuzzmoor::Settings{.tapClock = _engine->clock()});
    _midiController = std::make_shared<MIDIController>(_engine, _fuzzmoor, "Fuzzmoor", options.midiBackend);
    // The last run's rig comes back while the engine is still stopped, so its
    // channel layout can be applied; the seed board is for a start without one.
    if (!RigStore::restore(*_fuzzmoor)) seedBoard(options.seedPedalType);
    _library = std::make_unique<RigLibraryStore>();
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

AppDelegate::~AppDelegate() = default;

void AppDelegate::finishLaunching() {
    _midiController->start();
    // Held weakly: the controller lives as long as the delegate, and the
    // callback must never keep the session alive past it.
    _midiController->onMapChanged = [weak = std::weak_ptr<Fuzzmoor>(_fuzzmoor)] {
        if (const auto fuzzmoor = weak.lock()) RigStore::save(*fuzzmoor);
    };
}

bool AppDelegate::start() {
    try {
        _engine->start();
    } catch (const std::exception& error) {
        platform::logErrorLine(startFailureLine(error));
        return false;
    }
    const std::string introduction =
        std::string(logPrefix) + std::string(applicationName) + " " + std::string(applicationVersion());
    const std::string backend = _coreDriver->backend().name();
    if (backend == nullBackendName) {
        platform::logLine(introduction +
                          ": no audio device found, running on the null device (no sound); Ctrl+C quits.");
    } else {
        platform::logLine(introduction + " playing through " + backendDisplayName(backend) + " at " +
                          wholeHertz(_engine->sampleRate()) + " Hz; Ctrl+C quits.");
    }
    return true;
}

void AppDelegate::terminate() {
    // The rig first: it is what the next start comes back to.
    RigStore::save(*_fuzzmoor);
    _library->flushPendingWrites();
    _engine->stop();
}

}  // namespace fuzzmoor
