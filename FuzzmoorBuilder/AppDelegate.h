#pragma once
// The application's long-lived objects and what it does at start and at quit:
// the audio driver, the synthesis engine on it and the session coordinator
// with its first board. Everything here runs on the main thread; the delegate
// does no audio work itself.
//
// Until the window exists, `main` stands in for its Start button: it makes the
// delegate, calls `start()` and, once told to quit, `terminate()`.
#include <memory>

namespace brellin {
class AudioDriver;
class CoreAudioDriver;
class SynthesisEngine;
struct SynthesisEngineConfig;
}  // namespace brellin

namespace fuzzmoor {

class AppDelegate {
public:
    /// On the device driver the backend choice gives (JACK, else PulseAudio,
    /// else ALSA, else the null device; FUZZMOOR_AUDIO_BACKEND forces one).
    AppDelegate();
    /// On `driver`: tests hand in one over a device of their own. The engine's
    /// timers run on the current main executor's clock.
    explicit AppDelegate(std::unique_ptr<brellin::CoreAudioDriver> driver);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// The values the application's engine is built from, on `driver`.
    static brellin::SynthesisEngineConfig engineConfig(std::unique_ptr<brellin::AudioDriver> driver);

    brellin::CoreAudioDriver& coreDriver() const { return *_coreDriver; }
    const std::shared_ptr<brellin::SynthesisEngine>& engine() const { return _engine; }

    /// Starts the engine as the Start button does, without muting the rig
    /// input (with no window there is nothing to unmute it from), and prints
    /// one line: where the rig plays, or the start-failure alert as one line on
    /// standard error. False when the engine did not start; it is then idle.
    bool start();
    /// What quitting does: stops the engine.
    void terminate();

private:
    // Owned by the engine; the engine outlives every use made here.
    brellin::CoreAudioDriver* _coreDriver = nullptr;
    std::shared_ptr<brellin::SynthesisEngine> _engine;
};

}  // namespace fuzzmoor
