#pragma once
// A driver that renders only when the test says so: `step(n)` renders n
// blocks synchronously, on the driver's own persistent render thread (the
// caller waits) or on the caller. Between steps the test reads any bus.
//
// The engine owns its driver; keep a raw pointer to it for stepping:
//   auto driver = std::make_unique<SteppingDriver>();
//   SteppingDriver& stepper = *driver;
//   config.driver = std::move(driver);
#include "BrellinSynth/Engine/Core/AudioDriver.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace fuzzmoor::test {

class SteppingDriver final : public brellin::AudioDriver {
public:
    struct Options {
        /// What the driver suggests to the engine, as the real-time drivers do.
        std::optional<int> suggestedControlBlockSize = 64;
        /// Render on the driver's own real-time-marked thread; else on the caller.
        bool ownRenderThread = true;
    };

    SteppingDriver();
    explicit SteppingDriver(Options options);
    ~SteppingDriver() override;

    void setup(brellin::SynthesisEngine& engine) override;
    void start() override;
    /// Returns once no render runs; later steps are refused.
    void stop() override;
    std::optional<int> suggestedControlBlockSize() const override { return _options.suggestedControlBlockSize; }

    /// The next setup or start throws `error` (once).
    void failNextSetup(std::exception_ptr error) { _setupError = std::move(error); }
    void failNextStart(std::exception_ptr error) { _startError = std::move(error); }
    int setupCount() const { return _setupCount; }
    bool isStarted() const;

    /// Renders `blocks` blocks with `input` (one array per input channel, each
    /// copied up to a block; shorter arrays leave the rest of their bus at 0).
    /// The first step after a start first waits for the release drain the
    /// engine's start made due at once, so no drain lands between later steps
    /// unless the test moves the engine's clock.
    void step(int blocks = 1, const std::vector<std::vector<float>>& input = {});
    /// Watches the render thread with the allocation guard while it renders
    /// (the test keeps an AllocationGuard alive to collect the verdict).
    void setGuardRenderThread(bool guarded) { _guardRender = guarded; }
    /// The thread that renders (the caller's id when rendering on the caller).
    std::thread::id renderThreadId() const;

private:
    void renderOne();
    void threadMain();

    Options _options;
    brellin::SynthesisEngine* _engine = nullptr;
    std::exception_ptr _setupError;
    std::exception_ptr _startError;
    int _setupCount = 0;
    bool _guardRender = false;

    // Input storage sized at setup; spans point into it.
    std::vector<std::vector<float>> _inputStorage;
    std::vector<std::span<const float>> _inputViews;
    std::size_t _inputChannels = 0;

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _started = false;
    bool _startDrainPending = false;  // the start's immediate drain is not yet known to have run
    int _requested = 0;     // blocks asked of the render thread, not yet done
    bool _rendering = false;
    bool _quit = false;
    std::thread _thread;
    std::thread::id _threadId;
};

}  // namespace fuzzmoor::test
